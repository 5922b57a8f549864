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
  const auto now = SystemNow();
  const auto since_epoch = now.time_since_epoch();
  const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const time_t seconds = static_cast<time_t>(whole.count());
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
  out.wMilliseconds = static_cast<std::uint16_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - whole).count());
  return out;
}
