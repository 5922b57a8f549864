// Date-times as the configuration keeps them in memory: a count of days since 30 December
// 1899 with the time of day as the fraction. The database columns hold TIMESTAMPs.
#pragma once

#include <QDateTime>

/// The date-time of `day_count`, to the millisecond. Before day 0 the fraction still counts
/// forward from midnight (-1.25 is 29 December 1899, 06:00).
QDateTime DateTimeFromDayCount(double day_count);

/// The day count of `date_time` (its date and time of day; the time zone is not applied).
double DayCountFromDateTime(const QDateTime& date_time);
