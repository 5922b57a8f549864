// Feeds arbitrary byte streams to one client connection of the gateway's client service, in
// chunks whose sizes the input picks, with time passing between them. Every request taken is
// answered at once. Whatever the input, the connection writes only well-formed packets, never
// holds more than its bounds, and once closed takes and writes nothing more.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "gateway/clients/client_connection.h"
#include "session/packet_reader.h"
#include "session/session_commands.h"

namespace {

using Clock = ClientConnection::Clock;

// Small bounds and short timers so that a short input reaches them.
ConnectionLimits FuzzLimits() {
  ConnectionLimits limits;
  limits.max_joined_payload = 3 * kMaxPartLength;
  limits.max_queued_requests = 2;
  limits.start_timeout = std::chrono::milliseconds{50};
  limits.receive_timeout = std::chrono::milliseconds{20};
  limits.ack_timeout = std::chrono::milliseconds{20};
  limits.idle_timeout = std::chrono::milliseconds{100};
  return limits;
}

/// Takes everything the connection wrote and checks that it parses as whole packets.
void DrainOutput(ClientConnection& connection, PacketReader& written, Clock::time_point now) {
  const std::span<const std::uint8_t> output = connection.Output();
  if (connection.Closed() && !output.empty()) std::abort();
  std::span<const std::uint8_t> bytes = output;
  Packet packet;
  while (!bytes.empty()) {
    if (written.Read(bytes, packet) == ReadStatus::kFailed) std::abort();
  }
  connection.OnWritten(output.size(), now);
}

void AnswerRequests(ClientConnection& connection, Clock::time_point now) {
  while (std::optional<DataRequest> request = connection.TakeRequest()) {
    if (request->payload.size() > FuzzLimits().max_joined_payload) std::abort();
    // A reply of two parts now and then, so that part acknowledgements are exercised, and
    // one held back now and then, as a failed logon's is.
    DataReply reply{request->command, std::vector<std::uint8_t>(request->payload.size() % 2 ? kMaxPartLength + 1 : 0),
                    {}, std::chrono::milliseconds{request->payload.size() % 3 == 0 ? 5 : 0}};
    connection.OnReply(std::move(reply), now);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk = data[0] % 97 + 1;
  const auto step = std::chrono::milliseconds{data[1] % 16};
  std::span<const std::uint8_t> stream(data + 2, size - 2);
  Clock::time_point now{};
  ClientConnection connection(7, FuzzLimits(), now);
  PacketReader written;
  while (!stream.empty()) {
    DrainOutput(connection, written, now);
    const std::span<const std::uint8_t> bytes = stream.first(std::min(chunk, stream.size()));
    stream = stream.subspan(bytes.size());
    const bool open = connection.OnReceived(bytes, now);
    if (open == connection.Closed()) std::abort();
    AnswerRequests(connection, now);
    now += step;
    if (!connection.OnTimer(now) && !connection.Closed()) std::abort();
    if (connection.Closed() && (connection.OnReceived(bytes, now) || connection.TakeRequest())) std::abort();
  }
  DrainOutput(connection, written, now);
  return 0;
}
