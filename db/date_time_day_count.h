// Day counts (platform/day_count.h) as the Qt date-times that TIMESTAMP columns are bound and
// read as. Neither side carries a time zone.
#pragma once

#include <QDateTime>

/// The date-time of `day_count`, to the millisecond.
QDateTime DateTimeFromDayCount(double day_count);

/// The day count of `date_time` (its date and time of day; the time zone is not applied).
double DayCountFromDateTime(const QDateTime& date_time);
