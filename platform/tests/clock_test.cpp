/*
 * Tests the clock override. While a ScopedClockOverride lives, SystemNow stays pinned until Set or
 * Advance moves it, and Advance moves SteadyNow too. Nested overrides restore the outer one when
 * they end, and other threads see the override.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono;

const system_clock::time_point kPinned = sys_days{2008y / January / 15} + 12h;

TEST(Clock, OverridePinsSetsAndAdvances) {
  ScopedClockOverride clock(kPinned);
  EXPECT_EQ(SystemNow(), kPinned);
  EXPECT_EQ(SystemNow(), kPinned);  // pinned, not running
  clock.Advance(90s);
  EXPECT_EQ(SystemNow(), kPinned + 90s);
  clock.Set(kPinned - 24h);
  EXPECT_EQ(SystemNow(), kPinned - 24h);
}

TEST(Clock, AdvanceMovesTheSteadyClockPastDeadlines) {
  const steady_clock::time_point deadline = SteadyNow() + 30s;
  ScopedClockOverride clock(kPinned);
  // Installing the override must not carry the steady clock past a deadline 30 s ahead; only
  // Advance(31s) does.
  EXPECT_LT(SteadyNow(), deadline);
  clock.Advance(31s);
  EXPECT_GE(SteadyNow(), deadline);
}

TEST(Clock, OverridesNestAndRestore) {
  {
    ScopedClockOverride outer(kPinned);
    {
      ScopedClockOverride inner(kPinned + 1h);
      EXPECT_EQ(SystemNow(), kPinned + 1h);
    }
    EXPECT_EQ(SystemNow(), kPinned);
  }
  // Back on the real clock: far from 2008.
  EXPECT_GT(SystemNow(), kPinned + 24h * 365 * 10);
}

TEST(Clock, OtherThreadsSeeTheOverride) {
  ScopedClockOverride clock(kPinned);
  std::atomic<bool> seen{false};
  std::thread reader([&] { seen = SystemNow() == kPinned; });
  reader.join();
  EXPECT_TRUE(seen);
}

}  // namespace
