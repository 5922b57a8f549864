#include "platform/systemtime.h"

#include <time.h>

#include <algorithm>
#include <chrono>

#include "platform/clock.h"

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;
constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kTicksPerDay = kFileTimeTicksPerSecond * 86'400;
constexpr sys_days kFileTimeEpoch =
    std::chrono::year{kFirstYear} / std::chrono::January / std::chrono::day{1};

bool ClockFieldsValid(const SYSTEMTIME& time) {
  return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

/// The calendar fields of the local time at `seconds` since the Unix epoch, milliseconds 0.
SYSTEMTIME BreakDownLocal(time_t seconds) {
  struct tm local {};
  localtime_r(&seconds, &local);
  SYSTEMTIME out;
  out.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  out.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  out.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  out.wDay = static_cast<std::uint16_t>(local.tm_mday);
  out.wHour = static_cast<std::uint16_t>(local.tm_hour);
  out.wMinute = static_cast<std::uint16_t>(local.tm_min);
  // A leap second (tm_sec 60) has no place in a timestamp; hold it at 59.
  out.wSecond = static_cast<std::uint16_t>(std::min(local.tm_sec, 59));
  return out;
}

/// What the C library's zone rules currently are, as far as tzset shows it: the zone
/// names (interned, so equal names keep their pointers), the standard offset and whether
/// the zone has summer time.
struct ZoneFingerprint {
  const char* standard_name = nullptr;
  const char* summer_name = nullptr;
  long offset = 0;
  int summer = 0;

  static ZoneFingerprint Current() { return {tzname[0], tzname[1], timezone, daylight}; }
  friend bool operator==(const ZoneFingerprint&, const ZoneFingerprint&) = default;
};

/// BreakDownLocal, remembered per thread for the last second asked about: records are
/// stamped far more often than once a second, and localtime_r is costly. A zone change
/// made through tzset drops what is remembered.
SYSTEMTIME LocalSecond(time_t seconds) {
  struct Cached {
    bool valid = false;
    time_t seconds = 0;
    ZoneFingerprint zone;
    SYSTEMTIME fields;
  };
  thread_local Cached cached;
  if (cached.valid && cached.seconds == seconds && cached.zone == ZoneFingerprint::Current())
    return cached.fields;
  cached.fields = BreakDownLocal(seconds);
  cached.zone = ZoneFingerprint::Current();  // after localtime_r, which reads the zone first
  cached.seconds = seconds;
  cached.valid = true;
  return cached.fields;
}

}  // namespace

std::optional<std::int64_t> SystemTimeToFileTime(const SYSTEMTIME& time) {
  const std::chrono::year_month_day date{std::chrono::year{time.wYear},
                                         std::chrono::month{time.wMonth},
                                         std::chrono::day{time.wDay}};
  if (time.wYear < kFirstYear || time.wYear > kLastYear || !date.ok() || !ClockFieldsValid(time))
    return std::nullopt;
  const std::int64_t day_count = (sys_days{date} - kFileTimeEpoch).count();
  const std::int64_t seconds = time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
  return day_count * kTicksPerDay + seconds * kFileTimeTicksPerSecond +
         time.wMilliseconds * kTicksPerMillisecond;
}

std::optional<SYSTEMTIME> FileTimeToSystemTime(std::int64_t ticks) {
  if (ticks < 0) return std::nullopt;
  const sys_days day = kFileTimeEpoch + days{ticks / kTicksPerDay};
  const std::chrono::year_month_day date{day};
  const std::int64_t in_day = ticks % kTicksPerDay;
  const std::int64_t seconds = in_day / kFileTimeTicksPerSecond;
  SYSTEMTIME out;
  out.wYear = static_cast<std::uint16_t>(static_cast<int>(date.year()));
  out.wMonth = static_cast<std::uint16_t>(static_cast<unsigned>(date.month()));
  out.wDayOfWeek = static_cast<std::uint16_t>(std::chrono::weekday{day}.c_encoding());
  out.wDay = static_cast<std::uint16_t>(static_cast<unsigned>(date.day()));
  out.wHour = static_cast<std::uint16_t>(seconds / 3600);
  out.wMinute = static_cast<std::uint16_t>(seconds / 60 % 60);
  out.wSecond = static_cast<std::uint16_t>(seconds % 60);
  out.wMilliseconds =
      static_cast<std::uint16_t>(in_day % kFileTimeTicksPerSecond / kTicksPerMillisecond);
  return out;
}

SYSTEMTIME GetLocalTime() {
  const auto since_epoch = SystemNow().time_since_epoch();
  const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
  SYSTEMTIME out = LocalSecond(static_cast<time_t>(whole.count()));
  out.wMilliseconds = static_cast<std::uint16_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - whole).count());
  return out;
}
