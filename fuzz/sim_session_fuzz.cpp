// Feeds arbitrary bytes to the simulator's modem as a client would type them, and to its
// PDU decoders: third-party clients send the simulator anything.
#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/at_session.h"
#include "sim/gsm_modem.h"
#include "sim/json_log.h"
#include "sim/pdu_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DecodeSubmitPdu(bytes);
  DecodeDeliverPdu(bytes, true);
  DecodeDeliverPdu(bytes, false);

  SimOptions options;
  JsonLog log;
  GsmModem modem(options, log);
  AtSession session(modem, 0);
  std::vector<SessionOutput> out;
  session.Receive(bytes, out);
  return 0;
}
