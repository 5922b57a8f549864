/*
 * Converts between day counts since 30 December 1899 and QDateTime. The time of day is the
 * absolute value of the fraction, so negative counts mirror positive ones.
 */
#include "db/day_count.h"

#include <cmath>

namespace {

constexpr qint64 kMillisecondsPerDay = 86'400'000;

QDate DayZero() { return QDate(1899, 12, 30); }

}  // namespace

QDateTime DateTimeFromDayCount(double day_count) {
  // trunc rounds toward zero: -1.25 gives whole_days -1 and a fraction of 0.25, which is 29
  // December 1899, 06:00.
  double whole_days = std::trunc(day_count);
  auto milliseconds = static_cast<qint64>(std::llround(std::fabs(day_count - whole_days) *
                                                       static_cast<double>(kMillisecondsPerDay)));
  if (milliseconds >= kMillisecondsPerDay) {  // a fraction that rounds up to midnight
    milliseconds -= kMillisecondsPerDay;
    whole_days += day_count < 0 ? -1 : 1;
  }
  const QDate date = DayZero().addDays(static_cast<qint64>(whole_days));
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(milliseconds)));
}

double DayCountFromDateTime(const QDateTime& date_time) {
  const auto days = static_cast<double>(DayZero().daysTo(date_time.date()));
  const double fraction = date_time.time().msecsSinceStartOfDay() /
                          static_cast<double>(kMillisecondsPerDay);
  // Subtracting the fraction for negative days undoes the absolute value taken in
  // DateTimeFromDayCount.
  return days < 0 ? days - fraction : days + fraction;
}
