#include "db/date_time_day_count.h"

#include <gtest/gtest.h>

namespace {

// The day-count rules themselves are platform's; these cases check the calendar fields
// reach Qt's date and time unchanged on both sides of day 0.
TEST(DateTimeDayCount, ConvertsBothWays) {
  struct Case {
    double day_count;
    QDateTime date_time;
  };
  const Case cases[] = {
      {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
      {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
      {1.5, QDateTime(QDate(1899, 12, 31), QTime(12, 0))},
      {46095 + 60330.25 / 86400, QDateTime(QDate(2026, 3, 14), QTime(16, 45, 30, 250))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day_count);
    EXPECT_EQ(DateTimeFromDayCount(c.day_count), c.date_time);
    EXPECT_DOUBLE_EQ(DayCountFromDateTime(c.date_time), c.day_count);
  }
}

}  // namespace
