// Calendar timestamps in local wall-clock time with no time zone attached, and their
// conversion to the 64-bit count of 100-nanosecond intervals since 1601-01-01 00:00.
#pragma once

#include <cstdint>
#include <optional>

struct SYSTEMTIME {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;  // 0 = Sunday
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;

  friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

/// 100-nanosecond intervals per second in a file time.
inline constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;

/// Counts 100-ns intervals from 1601-01-01 00:00 to the calendar fields of `time`, taken as
/// they are (no time-zone conversion). The day of week is ignored. Fields out of range
/// (month 13, 31 April, 24 o'clock, a year outside 1601..30827) give nothing.
std::optional<std::int64_t> SystemTimeToFileTime(const SYSTEMTIME& time);

/// The calendar fields of a count of 100-ns intervals since 1601-01-01, day of week
/// included; sub-millisecond intervals are dropped. A negative count gives nothing.
std::optional<SYSTEMTIME> FileTimeToSystemTime(std::int64_t ticks);

/// The current local wall-clock time (from SystemNow), milliseconds included. Cheap enough
/// to stamp every record: the broken-down second is remembered per thread. As with
/// localtime_r, a change of TZ takes effect once tzset has run.
SYSTEMTIME GetLocalTime();
