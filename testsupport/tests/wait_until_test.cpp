// The wait the tests use for what happens elsewhere: it returns as soon as the condition
// holds, gives up once its time is over, and always asks at least once.
#include "testsupport/wait_until.h"

#include <gtest/gtest.h>

namespace telvane::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kNever = 0;
/// Far more than a handful of short first pauses take, even under the sanitizers.
constexpr auto kQuickAnswer = 1s;

struct WaitCase {
  const char* name;
  int holds_from_ask;  // the first ask that the condition holds for, from 1; kNever
  std::chrono::milliseconds limit;
  bool held;
  int asks;  // exactly, when it held; at least, when it did not
};

class WaitUntilTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitUntilTest, AnswersAsTheConditionLastDid) {
  const WaitCase& c = GetParam();
  int asks = 0;
  const auto start = Clock::now();
  const bool held = WaitUntil([&] { return ++asks >= c.holds_from_ask && c.holds_from_ask != kNever; }, c.limit);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(held, c.held);
  if (c.held) {
    EXPECT_EQ(asks, c.asks) << "no question after the condition held";
    EXPECT_LT(waited, kQuickAnswer) << "the first questions come close together";
  } else {
    EXPECT_GE(asks, c.asks);
    EXPECT_GE(waited, c.limit) << "it gives up only when the time is over";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, WaitUntilTest,
    ::testing::Values(WaitCase{"HoldsAtOnce", 1, 10s, true, 1}, WaitCase{"HoldsLater", 5, 10s, true, 5},
                      WaitCase{"NeverHolds", kNever, 30ms, false, 2},
                      WaitCase{"HoldsWithNoTimeToWait", 1, 0ms, true, 1},
                      WaitCase{"NeverHoldsWithNoTimeToWait", kNever, 0ms, false, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace telvane::test
