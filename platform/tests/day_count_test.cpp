#include "platform/day_count.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <optional>

#include "platform/clock.h"
#include "testsupport/scoped_env.h"

namespace {

using namespace std::chrono;

constexpr double kSecond = 1.0 / 86'400;

SYSTEMTIME At(int y, int mo, int d, int dow, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  auto u = [](int v) { return static_cast<std::uint16_t>(v); };
  return SYSTEMTIME{u(y), u(mo), u(dow), u(d), u(h), u(mi), u(s), u(ms)};
}

LocalMilliseconds LocalTimeOf(const SYSTEMTIME& t) {
  return local_days{year{t.wYear} / t.wMonth / t.wDay} + hours{t.wHour} + minutes{t.wMinute} +
         seconds{t.wSecond} + milliseconds{t.wMilliseconds};
}

struct DayCountCase {
  double day_count;
  SYSTEMTIME fields;   // what the count means, to the millisecond
  double fields_count;  // the count the fields give back: the same unless rounded or -0.x
};

TEST(DayCount, ConvertsBothWays) {
  const DayCountCase cases[] = {
      {0.0, At(1899, 12, 30, 6), 0.0},
      {0.25, At(1899, 12, 30, 6, 6), 0.25},
      {1.5, At(1899, 12, 31, 0, 12), 1.5},
      // Before day 0 the fraction still counts forward from the whole day's midnight.
      {-1.25, At(1899, 12, 29, 5, 6), -1.25},
      {-1.5 - 0.25 * kSecond, At(1899, 12, 29, 5, 12, 0, 0, 250), -1.5 - 0.25 * kSecond},
      {-0.5, At(1899, 12, 30, 6, 12), 0.5},
      // The period of a periodic task is a time of day on day 0.
      {5 * kSecond, At(1899, 12, 30, 6, 0, 0, 5), 5 * kSecond},
      {2 + 5 * kSecond, At(1900, 1, 1, 1, 0, 0, 5), 2 + 5 * kSecond},
      {46369.75, At(2026, 12, 13, 0, 18), 46369.75},
      {46095 + 60330.25 * kSecond, At(2026, 3, 14, 6, 16, 45, 30, 250), 46095 + 60330.25 * kSecond},
      // Fractions of a millisecond round to the nearest one.
      {1.5 + 0.0004 * kSecond, At(1899, 12, 31, 0, 12), 1.5},
      {1.5 + 0.0006 * kSecond, At(1899, 12, 31, 0, 12, 0, 0, 1), 1.5 + 0.001 * kSecond},
      // A fraction that rounds up to a whole day is the next midnight, whatever the sign.
      {2 - 1e-10, At(1900, 1, 1, 1), 2.0},
      {-1.9999999999, At(1899, 12, 30, 6), 0.0},
  };
  for (const DayCountCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "day count " << c.day_count);
    EXPECT_EQ(DayCountToSystemTime(c.day_count), c.fields);
    EXPECT_EQ(DayCountToLocalTime(c.day_count), LocalTimeOf(c.fields));
    const std::optional<double> back = SystemTimeToDayCount(c.fields);
    ASSERT_TRUE(back.has_value());
    EXPECT_DOUBLE_EQ(*back, c.fields_count);
    EXPECT_DOUBLE_EQ(LocalTimeToDayCount(LocalTimeOf(c.fields)), c.fields_count);
  }
}

TEST(DayCount, FieldsThatAreNoDateGiveNothing) {
  EXPECT_EQ(SystemTimeToDayCount(SYSTEMTIME{}), std::nullopt);
  EXPECT_EQ(SystemTimeToDayCount(At(2026, 13, 1, 0)), std::nullopt);
  EXPECT_EQ(SystemTimeToDayCount(At(2026, 3, 14, 0, 24)), std::nullopt);
}

// Moscow time, three hours ahead of UTC all year, for the scope of a test.
class MoscowZone : public ::testing::Test {
 protected:
  MoscowZone() { tzset(); }
  ~MoscowZone() override {
    tz_.reset();
    tzset();
  }

  std::optional<ScopedEnv> tz_{std::in_place, "TZ", "MSK-3"};
};

TEST_F(MoscowZone, NowIsTheLocalWallClock) {
  ScopedClockOverride clock(sys_days{2026y / March / 14} + 13h + 45min + 30s + 250ms);
  EXPECT_DOUBLE_EQ(LocalDayCountNow(), 46095 + 60330.25 * kSecond);  // 16:45:30.250 local
}

}  // namespace
