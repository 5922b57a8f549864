/*
 * Converts between platform day counts and zone-less QDateTime through local milliseconds since
 * 1970-01-01, which are split into whole days and a time of day.
 */
#include "db/date_time_day_count.h"

#include <chrono>

#include "platform/day_count.h"

namespace {

using std::chrono::days;
using std::chrono::milliseconds;

// Where both calendars start counting days.
QDate UnixDay() { return QDate(1970, 1, 1); }

}  // namespace

QDateTime DateTimeFromDayCount(double day_count) {
  const LocalMilliseconds time = DayCountToLocalTime(day_count);
  // floor, unlike truncation, keeps the time of day non-negative for instants before 1970.
  const auto day = std::chrono::floor<days>(time);
  return QDateTime(UnixDay().addDays(day.time_since_epoch().count()),
                   QTime::fromMSecsSinceStartOfDay(static_cast<int>((time - day).count())));
}

double DayCountFromDateTime(const QDateTime& date_time) {
  const std::chrono::local_days day{days{UnixDay().daysTo(date_time.date())}};
  return LocalTimeToDayCount(day + milliseconds{date_time.time().msecsSinceStartOfDay()});
}
