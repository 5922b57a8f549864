/*
 * Checks the conversions between SYSTEMTIME fields and tick counts of 100 ns since 1601, and
 * GetLocalTime, which reads a clock the tests can set and turns it into local time. Known values
 * are checked in both directions, and invalid fields must give nullopt. The local-time tests pin
 * TZ through fixtures that re-read the zone on teardown. GetLocalTime keeps the broken-down second
 * per thread, so its results are compared with localtime_r across second changes, summer-time
 * switches, a backward jump, a zone change and a second thread.
 */
#include "platform/systemtime.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <limits>
#include <thread>
#include <optional>

#include "platform/clock.h"
#include "testsupport/scoped_env.h"

namespace {

using namespace std::chrono;

// The Unix epoch is 116444736000000000 ticks; this count is 1,200,400,200 seconds after it, at
// 10,000,000 ticks per second.
constexpr std::int64_t kExampleTicks = 128448738000000000;  // 2008-01-15 12:30:00.000

// The arguments run in calendar order with the day of week last, but SYSTEMTIME stores the day of
// week third, between month and day.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int dow = 0) {
  auto u = [](int v) { return static_cast<std::uint16_t>(v); };
  return SYSTEMTIME{u(y), u(mo), u(dow), u(d), u(h), u(mi), u(s), u(ms)};
}

TEST(SystemTime, KnownValues) {
  struct Case {
    SYSTEMTIME time;
    std::int64_t ticks;
  };
  // In the leap-day case, 999 ms is 9,990,000 ticks, which forms the tail of the expected count.
  const Case cases[] = {
      {Make(1601, 1, 1, 0, 0, 0, 0, 1), 0},                                 // the epoch, a Monday
      {Make(2008, 1, 15, 12, 30, 0, 0, 2), kExampleTicks},                  // a Tuesday
      {Make(1970, 1, 1, 0, 0, 0, 0, 4), 116444736000000000},                // the Unix epoch
      {Make(2024, 2, 29, 23, 59, 59, 999, 4), 133537247999990000},          // leap day
      {Make(30827, 12, 31, 23, 59, 59, 999, 5), 9223149887999990000},       // the last valid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemTimeToFileTime(c.time), c.ticks) << c.ticks;
    EXPECT_EQ(FileTimeToSystemTime(c.ticks), c.time) << c.ticks;
  }
}

TEST(SystemTime, DayOfWeekIsIgnoredOnInputAndComputedOnOutput) {
  // The day of week 6 passed in is ignored, and the output computes 2, the Tuesday of the example.
  EXPECT_EQ(SystemTimeToFileTime(Make(2008, 1, 15, 12, 30, 0, 0, 6)), kExampleTicks);
  EXPECT_EQ(FileTimeToSystemTime(kExampleTicks)->wDayOfWeek, 2);
}

TEST(SystemTime, InvalidFieldsGiveNothing) {
  // Each entry breaks one rule: a month outside 1..12, or a day past the month's end. That
  // includes February 29 in 2007, and in 1900, which is divisible by 100 but not by 400. Others
  // have a year outside 1601..30827, an hour, minute, second or millisecond one past its maximum,
  // or every field zero.
  const SYSTEMTIME invalid[] = {
      Make(2008, 13, 1),           Make(2008, 0, 1),           Make(2008, 4, 31),
      Make(2007, 2, 29),           Make(1900, 2, 29),          Make(2008, 1, 0),
      Make(1600, 12, 31, 23, 59),  Make(30828, 1, 1),          Make(2008, 1, 1, 24),
      Make(2008, 1, 1, 0, 60),     Make(2008, 1, 1, 0, 0, 60), Make(2008, 1, 1, 0, 0, 0, 1000),
      SYSTEMTIME{},
  };
  for (const SYSTEMTIME& t : invalid)
    EXPECT_EQ(SystemTimeToFileTime(t), std::nullopt)
        << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":" << t.wMinute
        << ":" << t.wSecond << "." << t.wMilliseconds;
  EXPECT_TRUE(SystemTimeToFileTime(Make(2000, 2, 29)));  // divisible by 400: a leap year
}

TEST(SystemTime, FileTimeEdges) {
  // A negative count has no date; 9,999 ticks is just under one millisecond at 10,000 ticks per
  // millisecond.
  EXPECT_EQ(FileTimeToSystemTime(-1), std::nullopt);
  // Sub-millisecond intervals are dropped, not rounded.
  EXPECT_EQ(FileTimeToSystemTime(kExampleTicks + 9'999), Make(2008, 1, 15, 12, 30, 0, 0, 2));
  const std::optional<SYSTEMTIME> last = FileTimeToSystemTime(std::numeric_limits<std::int64_t>::max());
  ASSERT_TRUE(last);
  // The largest count still converts, to a year that SystemTimeToFileTime refuses as input.
  EXPECT_EQ(last->wYear, 30828);
}

// Pins TZ so that local time is predictable, and re-reads the zone on the way out.
class UtcZone : public ::testing::Test {
 protected:
  // tz_ is built before the constructor body runs, so tzset already sees TZ=UTC.
  UtcZone() { tzset(); }
  ~UtcZone() override {
    // TZ is restored first and then re-read, so later tests get the original zone.
    tz_.reset();
    tzset();
  }

  std::optional<ScopedEnv> tz_{std::in_place, "TZ", "UTC"};
};

TEST_F(UtcZone, GetLocalTimeReadsTheDrivableClock) {
  // Under TZ=UTC the local time equals the clock, and advancing by 1 h 1 ms moves both the hour
  // and the milliseconds.
  ScopedClockOverride clock(sys_days{2008y / January / 15} + 12h + 30min + 250ms);
  EXPECT_EQ(GetLocalTime(), Make(2008, 1, 15, 12, 30, 0, 250, 2));
  clock.Advance(1h + 1ms);
  EXPECT_EQ(GetLocalTime(), Make(2008, 1, 15, 13, 30, 0, 251, 2));
}

TEST(SystemTimeZone, GetLocalTimeIsWallClockNotUtc) {
  // MSK-3 is three hours east of UTC, so 22:00 UTC becomes 01:00 on the next day, a Wednesday.
  ScopedEnv tz("TZ", "MSK-3");
  tzset();
  ScopedClockOverride clock(sys_days{2008y / January / 15} + 22h);
  EXPECT_EQ(GetLocalTime(), Make(2008, 1, 16, 1, 0, 0, 0, 3));
}

// GetLocalTime remembers the broken-down second per thread; it must still say what
// localtime_r says, across seconds, summer-time changes, clock jumps and zone changes.
SYSTEMTIME Reference(system_clock::time_point at) {
  const auto whole = floor<seconds>(at.time_since_epoch());
  const time_t t = static_cast<time_t>(whole.count());
  struct tm local {};
  localtime_r(&t, &local);
  // localtime_r can report second 60, so it is capped at 59 to stay within the range
  // SystemTimeToFileTime accepts.
  return Make(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
              local.tm_min, std::min(local.tm_sec, 59),
              static_cast<int>(duration_cast<milliseconds>(at.time_since_epoch() - whole).count()),
              local.tm_wday);
}

class CachedLocalTime : public ::testing::Test {
 protected:
  explicit CachedLocalTime() { tzset(); }
  ~CachedLocalTime() override {
    tz_.reset();
    tzset();
  }

  // Central European rules without a zone file: summer time from the last Sunday of March
  // 02:00 to the last Sunday of October 03:00.
  std::optional<ScopedEnv> tz_{std::in_place, "TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(CachedLocalTime, FollowsTheClockAcrossSecondsAndSummerTime) {
  // Each start is one second before a change, and 12 steps of 250 ms cover 2.75 s, crossing that
  // change.
  const system_clock::time_point starts[] = {
      sys_days{2024y / March / 31} + 59min + 59s,   // 01:59:59 CET -> 03:00:00 CEST
      sys_days{2024y / October / 27} + 59min + 59s,  // 02:59:59 CEST -> 02:00:00 CET
      sys_days{2024y / December / 31} + 22h + 59min + 59s,  // new year
  };
  for (const system_clock::time_point start : starts) {
    ScopedClockOverride clock(start);
    for (int step = 0; step < 12; ++step) {
      const system_clock::time_point now = start + step * 250ms;
      clock.Set(now);
      EXPECT_EQ(GetLocalTime(), Reference(now)) << step;
      EXPECT_EQ(GetLocalTime(), Reference(now)) << step;  // the same second again
    }
    // A backward jump must not reuse the remembered second.
    clock.Set(start - 1h);  // back in time
    EXPECT_EQ(GetLocalTime(), Reference(start - 1h));
  }
}

TEST_F(CachedLocalTime, AZoneChangeWithinTheSameSecondIsSeen) {
  const system_clock::time_point now = sys_days{2024y / July / 1} + 12h + 500ms;
  ScopedClockOverride clock(now);
  // 12:00 UTC is 14:00 under summer time in this zone; after TZ changes with the clock unmoved,
  // the same second must read 15:00.
  EXPECT_EQ(GetLocalTime(), Make(2024, 7, 1, 14, 0, 0, 500, 1));
  ScopedEnv tz("TZ", "MSK-3");
  tzset();
  EXPECT_EQ(GetLocalTime(), Make(2024, 7, 1, 15, 0, 0, 500, 1));
}

TEST_F(CachedLocalTime, EachThreadKeepsItsOwnSecond) {
  const system_clock::time_point now = sys_days{2024y / July / 1} + 12h;
  ScopedClockOverride clock(now);
  EXPECT_EQ(GetLocalTime(), Reference(now));
  SYSTEMTIME other;
  // The new thread starts with no remembered second and must still get the same time.
  std::thread([&] { other = GetLocalTime(); }).join();
  EXPECT_EQ(other, Reference(now));
}

}  // namespace
