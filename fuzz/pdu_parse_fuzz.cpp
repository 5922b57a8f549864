// Feeds arbitrary text to the PDU parser. Whatever it is, the parse ends in E_FAIL with
// errcode E_FAIL or in a record consistent with its first octet, whose time stamps are
// valid dates and whose concatenation fields are set only from a header.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/pdu_codec.h"
#include "platform/codepage.h"

namespace {

constexpr std::int32_t kTypeOfIndicator[] = {sms_type::kDeliver, sms_type::kSubmit,
                                             sms_type::kStatusReport, sms_type::kUnknown};

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckParsed(const CSMSMessage& m) {
  Check(m.type == kTypeOfIndicator[m.first_octet & 0x03]);
  Check(SystemTimeToFileTime(m.sc_time).has_value());
  Check(SystemTimeToFileTime(m.time).has_value());
  if (m.type != sms_type::kDeliver) Check(m.sms_text.empty());
  if (m.type != sms_type::kDeliver || !(m.first_octet & 0x40))
    Check(m.group_id == 0 && m.group_count == 0 && m.group_index == 0);
  if (m.type == sms_type::kDeliver) Check(((m.data_coding >> 2) & 0x03) != 0x03);
  if (m.type != sms_type::kStatusReport) Check(m.errcode == 0);
  Check(m.sms_text.find(u'\0') == std::u16string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetACPForTesting(1251);
  static CSMSMessage message;  // reused, as a device loop does
  const std::string_view pdu(reinterpret_cast<const char*>(data), size);
  const HRESULT hr = ParsePdu(message, pdu);
  if (hr == S_OK) CheckParsed(message);
  else Check(hr == E_FAIL && message.errcode == E_FAIL);
  return 0;
}
