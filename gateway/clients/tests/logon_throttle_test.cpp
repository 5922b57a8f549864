// Failed logons on a pinned clock: the growing delay, the lock-out of a name and of an
// address, the window after which failures are forgotten, what a success clears, how few log
// lines a long attack writes, and the bound on what is remembered.
#include "gateway/clients/logon_throttle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = LogonThrottle::Clock;
using ::testing::HasSubstr;

LogonThrottleSettings Pinned() {
  LogonThrottleSettings settings;
  settings.first_delay = 100ms;
  settings.max_delay = 800ms;
  settings.failures_before_lockout = 4;
  settings.lockout = 5min;
  settings.window = 15min;
  return settings;
}

const Clock::time_point kStart{1h};

TEST(LogonThrottle, EachFailureWaitsTwiceAsLongUpToTheCap) {
  LogonThrottleSettings settings = Pinned();
  settings.failures_before_lockout = 100;
  LogonThrottle throttle(settings);
  const std::vector<std::chrono::milliseconds> expected = {100ms, 200ms, 400ms, 800ms, 800ms, 800ms};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(throttle.OnFailure("web", "10.0.0.1", kStart + i * 1s).delay, expected[i]) << "failure " << i + 1;
  }
}

// Guessing one name from many addresses, or many names from one address: either key locks.
TEST(LogonThrottle, ANameOrAnAddressThatKeepsFailingIsLockedOut) {
  const struct {
    const char* attack;
    std::string (*name)(int);
    std::string (*address)(int);
    const char* locked_name;
    const char* locked_address;
  } cases[] = {
      {"one name from many addresses", [](int) { return std::string("web"); },
       [](int i) { return "10.0.0." + std::to_string(i); }, "web", "10.9.9.9"},
      {"many names from one address", [](int i) { return "user" + std::to_string(i); },
       [](int) { return std::string("10.0.0.1"); }, "someone", "10.0.0.1"},
  };
  for (const auto& attack : cases) {
    SCOPED_TRACE(attack.attack);
    LogonThrottle throttle(Pinned());
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(throttle.Admits(attack.name(i), attack.address(i), kStart));
      throttle.OnFailure(attack.name(i), attack.address(i), kStart);
    }
    EXPECT_TRUE(throttle.Admits(attack.locked_name, attack.locked_address, kStart));
    const LogonVerdict fourth = throttle.OnFailure(attack.name(3), attack.address(3), kStart);
    EXPECT_EQ(fourth.delay, 800ms);
    EXPECT_THAT(fourth.log_line, HasSubstr("locked out for 5 minutes after 4 failures"));
    EXPECT_FALSE(throttle.Admits(attack.locked_name, attack.locked_address, kStart + 4min));
    EXPECT_TRUE(throttle.Admits("other", "10.1.1.1", kStart)) << "an unrelated user is locked out too";
    EXPECT_TRUE(throttle.Admits(attack.locked_name, attack.locked_address, kStart + 5min));
  }
}

TEST(LogonThrottle, OneThatFailsAgainAfterItsLockOutIsLockedAgainAtOnce) {
  LogonThrottle throttle(Pinned());
  for (int i = 0; i < 4; ++i) throttle.OnFailure("web", "10.0.0.1", kStart);
  const Clock::time_point after = kStart + 6min;
  ASSERT_TRUE(throttle.Admits("web", "10.0.0.1", after));
  EXPECT_THAT(throttle.OnFailure("web", "10.0.0.1", after).log_line, HasSubstr("locked out"));
  EXPECT_FALSE(throttle.Admits("web", "10.0.0.2", after + 1s));
}

TEST(LogonThrottle, FailuresOlderThanTheWindowAreForgotten) {
  LogonThrottle throttle(Pinned());
  for (int i = 0; i < 3; ++i) throttle.OnFailure("web", "10.0.0.1", kStart);
  const LogonVerdict later = throttle.OnFailure("web", "10.0.0.1", kStart + 15min);
  EXPECT_EQ(later.delay, 100ms);
  EXPECT_TRUE(throttle.Admits("web", "10.0.0.1", kStart + 15min));
}

TEST(LogonThrottle, ASuccessClearsItsNameAndAddressButNotALockOut) {
  LogonThrottle throttle(Pinned());
  for (int i = 0; i < 3; ++i) throttle.OnFailure("web", "10.0.0.1", kStart);
  throttle.OnSuccess("web", "10.0.0.1", kStart);
  EXPECT_EQ(throttle.OnFailure("web", "10.0.0.1", kStart).delay, 100ms);

  for (int i = 0; i < 4; ++i) throttle.OnFailure("guess", "10.0.0.2", kStart);
  throttle.OnSuccess("guess", "10.0.0.2", kStart);  // admitted by another worker just before
  EXPECT_FALSE(throttle.Admits("guess", "10.0.0.2", kStart + 1s));
}

// A long attack writes a line when it starts and one for each lock-out, not one per guess.
TEST(LogonThrottle, AnAttackWritesALineWhenItStartsAndOnePerLockOut) {
  LogonThrottle throttle(Pinned());
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    const Clock::time_point now = kStart + i * 1s;
    LogonVerdict verdict = throttle.OnFailure("web", "10.0.0.1", now);
    if (!verdict.log_line.empty()) lines.push_back(verdict.log_line);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "logon refused for user 'web' from 10.0.0.1; further failures from this address in the next "
                      "15 minutes are counted, not logged");
  EXPECT_THAT(lines[1], HasSubstr("the user and the address are locked out"));
}

TEST(LogonThrottle, NamesInTheLogAreCutShort) {
  LogonThrottle throttle(Pinned());
  const std::string line = throttle.OnFailure(std::string(500, 'a'), "10.0.0.1", kStart).log_line;
  EXPECT_THAT(line, HasSubstr("'" + std::string(64, 'a') + "...'"));
  EXPECT_EQ(line.find(std::string(65, 'a')), std::string::npos);
}

// Unique names must not grow the tables without end; the name under attack then loses its
// count only when it is the one quiet the longest.
TEST(LogonThrottle, RemembersAtMostTheSetNumberOfNamesAndAddresses) {
  LogonThrottleSettings settings = Pinned();
  settings.max_tracked = 8;
  LogonThrottle throttle(settings);
  for (int i = 0; i < 3; ++i) throttle.OnFailure("web", "10.0.0.1", kStart + 1h);
  for (int i = 0; i < 100; ++i) throttle.OnFailure("name" + std::to_string(i), "10.0.1.1", kStart + i * 1ms);
  const LogonVerdict next = throttle.OnFailure("web", "10.0.0.9", kStart + 1h);
  EXPECT_THAT(next.log_line, HasSubstr("the user is locked out")) << "the attacked name was forgotten";
}

}  // namespace
