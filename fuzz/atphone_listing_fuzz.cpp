// Feeds arbitrary device answers to the AT phone agent's listing parser and to the judge
// of send answers. Whatever comes off the line, the listing gives at most one record per
// "+CMGL: " line, each with the call's module, and the judge gives only the outcomes a
// send attempt knows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "atphone/message_listing.h"
#include "atphone/send_answer.h"
#include "core/result_codes.h"
#include "platform/codepage.h"

namespace {

constexpr LONG kModule = 3;

void Check(bool condition) {
  if (!condition) std::abort();
}

/// The number of lines that begin with "+CMGL: ".
std::size_t ListingLines(std::string_view answer) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start <= answer.size()) {
    const std::size_t end = std::min(answer.find_first_of("\r\n", start), answer.size());
    if (answer.substr(start, end - start).starts_with("+CMGL: ")) ++count;
    start = end + 1;
  }
  return count;
}

void CheckListing(std::string_view answer) {
  const auto records = ParseMessageListing(answer, kModule);
  Check(records.size() <= ListingLines(answer));
  for (const auto& record : records) {
    Check(record->module == kModule);
    if (record->errcode == SMS_S_UNDECODED) Check(record->module_index == 0);
  }
}

void CheckVerdict(std::string_view answer) {
  const auto verdict = JudgeSendAnswer(answer);
  if (!verdict) return;
  const bool accepted = verdict->outcome == S_OK;
  Check(accepted == verdict->reference.has_value());
  Check(accepted || verdict->outcome == SMS_E_NOT_SENT ||
        (static_cast<std::uint32_t>(verdict->outcome) & 0xFFFF0000u) ==
            static_cast<std::uint32_t>(SMS_E_DEVICE_ERROR_BASE));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetACPForTesting(1251);
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  CheckListing(answer);
  CheckVerdict(answer);
  return 0;
}
