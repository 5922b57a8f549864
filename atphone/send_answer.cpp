#include "atphone/send_answer.h"

#include <array>

#include "core/result_codes.h"

namespace {

/// The decimal number after optional blanks at the start of `text`; 0 when none. Digits
/// beyond 32 bits wrap, as only the low bits are ever kept.
std::uint32_t NumberAfter(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  std::uint32_t value = 0;
  for (std::size_t i = start; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  return value;
}

SendVerdict Accepted(std::uint32_t reference) { return {S_OK, reference}; }
SendVerdict DeviceError(std::uint32_t number) { return {DeviceErrorCode(number), std::nullopt}; }
SendVerdict Refused(std::uint32_t) { return {SMS_E_NOT_SENT, std::nullopt}; }

struct AnswerRule {
  std::string_view marker;
  SendVerdict (*verdict)(std::uint32_t number_after_marker);
};

// Checked in order: "ERROR:" must win over the plain "ERROR" it contains.
constexpr std::array<AnswerRule, 3> kRules{{
    {"+CMGS:", Accepted},
    {"ERROR:", DeviceError},
    {"ERROR", Refused},
}};

}  // namespace

std::optional<SendVerdict> JudgeSendAnswer(std::string_view answer) {
  for (const AnswerRule& rule : kRules) {
    const std::size_t at = answer.find(rule.marker);
    if (at != std::string_view::npos)
      return rule.verdict(NumberAfter(answer.substr(at + rule.marker.size())));
  }
  return std::nullopt;
}
