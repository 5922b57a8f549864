// Date-times as the gateway and its configuration hold them in memory: local wall-clock time
// as a count of days since 30 December 1899 (day 0), the time of day as the fraction.
// Before day 0 the whole part counts back but the fraction still counts forward from that
// day's midnight: -1.25 is 29 December 1899, 06:00, and -0.5 is the same moment as 0.5,
// 30 December 1899, 12:00.
#pragma once

#include <chrono>
#include <optional>

#include "platform/systemtime.h"

/// A local wall-clock time to the millisecond, without a time zone.
using LocalMilliseconds = std::chrono::local_time<std::chrono::milliseconds>;

/// The local time of `day_count`, rounded to the millisecond (a fraction that rounds up to
/// a whole day gives the next midnight).
LocalMilliseconds DayCountToLocalTime(double day_count);

/// The day count of `time`.
double LocalTimeToDayCount(LocalMilliseconds time);

/// The calendar fields of `day_count`, rounded to the millisecond, day of week included.
SYSTEMTIME DayCountToSystemTime(double day_count);

/// The day count of the calendar fields of `time` (the day of week is ignored); nothing for
/// fields that make no file time (see SystemTimeToFileTime).
std::optional<double> SystemTimeToDayCount(const SYSTEMTIME& time);

/// The current local time as a day count, from SystemNow (which tests can pin).
double LocalDayCountNow();
