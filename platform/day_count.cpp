/*
 * Converts between day counts and local times by splitting a count into whole days from kDayZero
 * and a millisecond time of day, and joining them back. The calendar-field functions pass through
 * LocalMilliseconds (SystemTimeToDayCount by way of file-time ticks), so every path shares the
 * same rounding and sign rule.
 */
#include "platform/day_count.h"

#include <cmath>

namespace {

using std::chrono::days;
using std::chrono::local_days;
using std::chrono::milliseconds;

constexpr local_days kDayZero{std::chrono::year{1899} / 12 / 30};
constexpr local_days kFileTimeEpoch{std::chrono::year{1601} / 1 / 1};
constexpr double kMillisecondsPerDay = 86'400'000.0;
constexpr std::int64_t kFileTimeTicksPerMillisecond = kFileTimeTicksPerSecond / 1000;

}  // namespace

LocalMilliseconds DayCountToLocalTime(double day_count) {
  const double whole = std::trunc(day_count);
  // The time of day is the size of the fraction whatever the sign, so a time that rounds up
  // to midnight carries into the day after, never the day before.
  const milliseconds time_of_day{std::llround(std::fabs(day_count - whole) * kMillisecondsPerDay)};
  // For -1.25, whole is -1 and the time of day is 0.25 × 86,400,000 = 21,600,000 ms, so the result
  // is day -1 plus six hours.
  return kDayZero + days{static_cast<days::rep>(whole)} + time_of_day;
}

double LocalTimeToDayCount(LocalMilliseconds time) {
  const local_days day = std::chrono::floor<days>(time);
  const auto whole = static_cast<double>((day - kDayZero).count());
  const double fraction = static_cast<double>((time - day).count()) / kMillisecondsPerDay;
  // Day 0 counts as non-negative, so noon on it gives 0.5; 29 December 1899, 06:00 is day -1 with
  // fraction 0.25, giving -1.25.
  return whole < 0 ? whole - fraction : whole + fraction;
}

SYSTEMTIME DayCountToSystemTime(double day_count) {
  const LocalMilliseconds time = DayCountToLocalTime(day_count);
  const local_days day = std::chrono::floor<days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  auto field = [](auto value) { return static_cast<std::uint16_t>(value); };
  return {field(int{date.year()}),
          field(unsigned{date.month()}),
          field(std::chrono::weekday{day}.c_encoding()),
          field(unsigned{date.day()}),
          field(clock.hours().count()),
          field(clock.minutes().count()),
          field(clock.seconds().count()),
          field(clock.subseconds().count())};
}

std::optional<double> SystemTimeToDayCount(const SYSTEMTIME& time) {
  const std::optional<std::int64_t> ticks = SystemTimeToFileTime(time);
  if (!ticks) return std::nullopt;
  // Integer division drops any ticks below a whole millisecond.
  return LocalTimeToDayCount(kFileTimeEpoch + milliseconds{*ticks / kFileTimeTicksPerMillisecond});
}

double LocalDayCountNow() {
  // The local time's fields are always a valid date.
  return *SystemTimeToDayCount(GetLocalTime());
}
