/*
 * Checks DateTimeFromDayCount and DayCountFromDateTime both ways on parameterised cases. Day 0 is
 * midnight of 1899-12-30, the whole part counts days and the fraction is the time of day. Negative
 * counts are included, for example -1.25 gives 06:00 on 1899-12-29.
 */
#include "db/day_count.h"

#include <gtest/gtest.h>

namespace {

struct DayCountCase {
  double day_count;
  QDateTime date_time;
};

class DayCountTest : public ::testing::TestWithParam<DayCountCase> {};

TEST_P(DayCountTest, ConvertsBothWays) {
  EXPECT_EQ(DateTimeFromDayCount(GetParam().day_count), GetParam().date_time);
  EXPECT_DOUBLE_EQ(DayCountFromDateTime(GetParam().date_time), GetParam().day_count);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DayCountTest,
    ::testing::Values(DayCountCase{0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
                      DayCountCase{1.5, QDateTime(QDate(1899, 12, 31), QTime(12, 0))},
                      DayCountCase{-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
                      DayCountCase{46369.75, QDateTime(QDate(2026, 12, 13), QTime(18, 0))},
                      // The period of a periodic task is a time of day on day 0.
                      DayCountCase{5.0 / 86400.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0, 5))}));

TEST(DayCountTest, FractionRoundingUpToMidnightMovesToTheNextDay) {
  // Here 2 - 1e-10 is a hair below two days, and its time rounds up to 24:00. That must become
  // midnight of 1900-01-01, the next day.
  EXPECT_EQ(DateTimeFromDayCount(2.0 - 1e-10), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
}

}  // namespace
