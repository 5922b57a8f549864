// What the device's answer after a PDU means for the send attempt.
#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "atphone/send_answer.h"
#include "core/result_codes.h"

namespace {

// An empty outcome means JudgeSendAnswer must give no verdict at all. An empty reference means the
// verdict must carry none.
struct AnswerCase {
  const char* name;
  std::string answer;
  std::optional<HRESULT> outcome;  // nothing: keep waiting
  std::optional<int> reference;
};

/// Names the case in test listings.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class SendAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SendAnswers, GiveTheirVerdict) {
  const AnswerCase& c = GetParam();
  const std::optional<SendVerdict> verdict = JudgeSendAnswer(c.answer);
  // Presence is compared first, so the early return below runs exactly when c.outcome is empty,
  // and *c.outcome is never read empty.
  ASSERT_EQ(verdict.has_value(), c.outcome.has_value());
  if (!verdict) return;
  EXPECT_EQ(verdict->outcome, *c.outcome);
  ASSERT_EQ(verdict->reference.has_value(), c.reference.has_value());
  if (c.reference) {
    EXPECT_EQ(*verdict->reference, *c.reference);
  }
}

// A number after +CMS or +CME ERROR gives an outcome of its own and no reference. A bare "+CMS
// ERROR:" gives SMS_E_DEVICE_ERROR_BASE and plain ERROR gives SMS_E_NOT_SENT. An empty "+CMGS:"
// still counts as accepted with reference 0. OK alone, or nothing, means keep waiting.
INSTANTIATE_TEST_SUITE_P(
    Device, SendAnswers,
    ::testing::Values(
        AnswerCase{"Accepted", "0031\x1A\r\n+CMGS: 45\r\n\r\nOK\r\n", S_OK, 45},
        AnswerCase{"ReferenceAsTheDeviceWroteIt", "\r\n+CMGS: 300\r\n", S_OK, 300},
        AnswerCase{"ReferenceMissing", "\r\n+CMGS:\r\n", S_OK, 0},
        AnswerCase{"CmsError500", "\r\n+CMS ERROR: 500\r\n", MakeHResult(0xC70101F4), std::nullopt},
        AnswerCase{"CmeError10", "\r\n+CME ERROR: 10\r\n", MakeHResult(0xC701000A), std::nullopt},
        AnswerCase{"ErrorColonWithoutNumber", "\r\n+CMS ERROR:\r\n", SMS_E_DEVICE_ERROR_BASE, std::nullopt},
        AnswerCase{"PlainError", "\r\nERROR\r\n", SMS_E_NOT_SENT, std::nullopt},
        AnswerCase{"OkAlone", "\r\nOK\r\n", std::nullopt, std::nullopt},
        AnswerCase{"Empty", "", std::nullopt, std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
