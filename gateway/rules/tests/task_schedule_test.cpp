/*
 * Checks the task-schedule helpers. NextTaskRun gives the next local time a periodic, weekly or
 * monthly task runs, strictly after both `after` and the last run, and within start and stop, both
 * inclusive. TimingOf and LocalTimeFromDayCount turn stored day counts into local times.
 * RunsOnServiceEvent tests a service start or stop task against its validity window, and
 * LocalTimeFromSystem follows the process time zone. Results are compared as formatted text so a
 * failure prints readable dates.
 */
#include "gateway/rules/task_schedule.h"

#include <time.h>

#include <gtest/gtest.h>

#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/scoped_env.h"

namespace {

using namespace std::chrono;

// Builds a local time from calendar fields; month and day are unsigned to suit the year/month/day
// operators.
LocalTime At(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return local_days{year{y} / m / d} + hours{h} + minutes{mi} + seconds{s};
}

std::string Show(std::optional<LocalTime> time) {
  if (!time) return "none";
  // floor rounds toward the earlier day, so a time before the epoch still gets a nonnegative time
  // of day.
  const auto day = floor<days>(*time);
  const year_month_day date{day};
  // hh_mm_ss splits the time since midnight into its hours, minutes and seconds fields.
  const hh_mm_ss clock{*time - day};
  std::ostringstream text;
  text << std::setfill('0') << std::setw(4) << int{date.year()} << '-' << std::setw(2)
       << unsigned{date.month()} << '-' << std::setw(2) << unsigned{date.day()} << ' '
       << std::setw(2) << clock.hours().count() << ':' << std::setw(2)
       << clock.minutes().count() << ':' << std::setw(2) << clock.seconds().count();
  return text.str();
}

// A periodic task keeps its period in the time_of_day slot, as the TimingOf test also shows.
TaskTiming Periodic(seconds period, LocalTime start, std::optional<LocalTime> stop = {}) {
  return {TaskType::kPeriodic, start, stop, period, 0, 0};
}

// The default start, 2000-01-01, lies well before every case, so the start does not affect them.
TaskTiming Weekly(int32_t days_bits, seconds at, LocalTime start = At(2000, 1, 1),
                  std::optional<LocalTime> stop = {}) {
  return {TaskType::kWeekDays, start, stop, at, days_bits, 0};
}

TaskTiming Monthly(int32_t day, seconds at, LocalTime start = At(2000, 1, 1),
                   std::optional<LocalTime> stop = {}) {
  return {TaskType::kMonthly, start, stop, at, 0, day};
}

struct NextRunCase {
  const char* what;
  TaskTiming task;
  std::optional<LocalTime> last_run;
  LocalTime after;
  const char* expected;
};

constexpr seconds kNine = 9h;
// Week days are bit flags, and a schedule ORs together the days it runs on.
constexpr int32_t kMonWedFri = week_day::kMonday | week_day::kWednesday | week_day::kFriday;

// 2024-01-01 is a Monday; 2024 is a leap year, 2023 is not.
const NextRunCase kNextRunCases[] = {
    {"periodic: the first run is at the start", Periodic(1h, At(2024, 1, 1, 8)), {},
     At(2024, 1, 1, 7), "2024-01-01 08:00:00"},
    {"periodic: a run at `after` is not repeated", Periodic(1h, At(2024, 1, 1, 8)), {},
     At(2024, 1, 1, 8), "2024-01-01 09:00:00"},
    {"periodic: runs stay on the start's grid", Periodic(90min, At(2024, 1, 1, 8)), {},
     At(2024, 1, 1, 10, 17), "2024-01-01 11:00:00"},
    {"periodic: a short period", Periodic(5s, At(2024, 1, 1, 8)), {}, At(2024, 1, 1, 8, 0, 7),
     "2024-01-01 08:00:10"},
    {"periodic: the clock went back behind the last run", Periodic(1h, At(2024, 1, 1, 8)),
     At(2024, 1, 1, 12), At(2024, 1, 1, 10, 30), "2024-01-01 13:00:00"},
    {"periodic: a period of zero never runs", Periodic(0s, At(2024, 1, 1, 8)), {},
     At(2024, 1, 1, 7), "none"},
    {"periodic: a run exactly at the stop still runs",
     Periodic(1h, At(2024, 1, 1, 8), At(2024, 1, 1, 10)), {}, At(2024, 1, 1, 9, 30),
     "2024-01-01 10:00:00"},
    {"periodic: nothing after the stop", Periodic(1h, At(2024, 1, 1, 8), At(2024, 1, 1, 10)),
     {}, At(2024, 1, 1, 10), "none"},
    {"weekly: later the same day", Weekly(kMonWedFri, kNine), {}, At(2024, 1, 1, 8),
     "2024-01-01 09:00:00"},
    {"weekly: the next chosen day", Weekly(kMonWedFri, kNine), {}, At(2024, 1, 1, 9),
     "2024-01-03 09:00:00"},
    {"weekly: over the weekend", Weekly(kMonWedFri, kNine), {}, At(2024, 1, 5, 10),
     "2024-01-08 09:00:00"},
    {"weekly: Sunday only, a week ahead", Weekly(week_day::kSunday, kNine), {},
     At(2024, 1, 7, 10), "2024-01-14 09:00:00"},
    {"weekly: across a year end", Weekly(week_day::kTuesday, kNine), {}, At(2024, 12, 31, 10),
     "2025-01-07 09:00:00"},
    {"weekly: not before the start", Weekly(kMonWedFri, kNine, At(2024, 1, 10, 12)), {},
     At(2024, 1, 1), "2024-01-12 09:00:00"},
    {"weekly: no day chosen never runs", Weekly(0, kNine), {}, At(2024, 1, 1), "none"},
    {"weekly: beyond the stop", Weekly(week_day::kMonday, kNine, At(2024, 1, 1), At(2024, 1, 7)),
     {}, At(2024, 1, 1, 10), "none"},
    {"monthly: later this month", Monthly(15, kNine), {}, At(2024, 3, 1), "2024-03-15 09:00:00"},
    {"monthly: across a year end", Monthly(15, kNine), {}, At(2024, 12, 20), "2025-01-15 09:00:00"},
    {"monthly: the 31st in a leap February", Monthly(31, kNine), {}, At(2024, 1, 31, 10),
     "2024-02-29 09:00:00"},
    {"monthly: the 31st in a common February", Monthly(31, kNine), {}, At(2023, 2, 1),
     "2023-02-28 09:00:00"},
    {"monthly: the 29th in a common February", Monthly(29, kNine), {}, At(2023, 2, 1),
     "2023-02-28 09:00:00"},
    {"monthly: the 29th in a leap February", Monthly(29, kNine), {}, At(2024, 2, 1),
     "2024-02-29 09:00:00"},
    {"monthly: after a shortened month comes the real day", Monthly(31, kNine), {},
     At(2024, 2, 29, 9), "2024-03-31 09:00:00"},
    {"monthly: the 31st in April", Monthly(31, kNine), {}, At(2024, 4, 2), "2024-04-30 09:00:00"},
    {"monthly: the time of day has passed", Monthly(30, kNine), {}, At(2024, 4, 30, 9),
     "2024-05-30 09:00:00"},
    {"monthly: not before the start", Monthly(1, kNine, At(2024, 5, 1, 10)), {}, At(2024, 4, 2),
     "2024-06-01 09:00:00"},
    {"monthly: day 0 never runs", Monthly(0, kNine), {}, At(2024, 1, 1), "none"},
    {"monthly: day 32 never runs", Monthly(32, kNine), {}, At(2024, 1, 1), "none"},
    {"monthly: beyond the stop", Monthly(1, kNine, At(2024, 1, 1), At(2024, 3, 1, 8)), {},
     At(2024, 2, 10), "none"},
    {"at service start: never scheduled",
     {TaskType::kOnServiceStart, At(2024, 1, 1), {}, kNine, 0, 0}, {}, At(2024, 1, 1), "none"},
    {"at service stop: never scheduled",
     {TaskType::kOnServiceStop, At(2024, 1, 1), {}, kNine, 0, 0}, {}, At(2024, 1, 1), "none"},
};

// Worked values: a 90-minute period from 08:00 gives the grid 08:00, 09:30, 11:00, so after 10:17
// the next run is 11:00. A monthly day 31 falls on Feb 29 in 2024 and Feb 28 in 2023, but the next
// run after Feb 29 is Mar 31. A start of May 1 10:00 skips May 1 09:00, so the next run is Jun 1.
TEST(NextTaskRun, FollowsEachTypeOfSchedule) {
  for (const NextRunCase& c : kNextRunCases) {
    EXPECT_EQ(Show(NextTaskRun(c.task, c.last_run, c.after)), c.expected) << c.what;
  }
}

TEST(NextTaskRun, ARunLoopVisitsEveryMonthEnd) {
  const TaskTiming task = Monthly(31, 0s);
  std::vector<std::string> runs;
  std::optional<LocalTime> last;
  for (int i = 0; i < 4; ++i) {
    // `after` stays fixed while each result is fed back as the last run, so the last run alone
    // moves the search forward. Dec 31 00:00 is before `after`, so the first run is Jan 31.
    last = NextTaskRun(task, last, At(2023, 12, 31, 1));
    runs.push_back(Show(last));
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"2024-01-31 00:00:00", "2024-02-29 00:00:00",
                                            "2024-03-31 00:00:00", "2024-04-30 00:00:00"}));
}

TEST(TaskTiming, ComesFromTheStoredDayCounts) {
  TaskConfig task;
  task.type = TaskType::kPeriodic;
  // Day counts start at 1899-12-30, and the fraction is the time of day.
  task.date_start = 45292.5;               // 2024-01-01 12:00
  task.date_stop = 45293.75;               // 2024-01-02 18:00
  // For a periodic task only the fraction is kept: 3725 / 86400 of a day is 3725 s.
  task.task_time = 44000 + 3725.0 / 86400;  // the date is noise: a period of 1:02:05
  task.week_days = 5;
  task.month_day = 7;
  const TaskTiming timing = TimingOf(task);
  EXPECT_EQ(Show(timing.start), "2024-01-01 12:00:00");
  EXPECT_EQ(Show(timing.stop), "2024-01-02 18:00:00");
  EXPECT_EQ(timing.time_of_day, 3725s);
  EXPECT_EQ(timing.week_days, 5);
  EXPECT_EQ(timing.month_day, 7);
  // A default-built TaskConfig yields a timing with no stop.
  EXPECT_FALSE(TimingOf(TaskConfig{}).stop.has_value());
}

TEST(TaskTiming, DayCountsBeforeDayZeroCountTheirTimeForward) {
  EXPECT_EQ(Show(LocalTimeFromDayCount(0)), "1899-12-30 00:00:00");
  // The integer part gives the day and the fraction runs forward from it. So -1.25 is 1899-12-29
  // 06:00, not 1899-12-28 18:00.
  EXPECT_EQ(Show(LocalTimeFromDayCount(-1.25)), "1899-12-29 06:00:00");
  EXPECT_EQ(Show(LocalTimeFromDayCount(2.0 + 5.0 / 86400)), "1900-01-01 00:00:05");
}

TEST(RunsOnServiceEvent, OnlyItsOwnEventWithinTheValidity) {
  const TaskTiming on_start{TaskType::kOnServiceStart, At(2024, 1, 1), At(2024, 2, 1), 0s, 0, 0};
  EXPECT_TRUE(RunsOnServiceEvent(on_start, TaskType::kOnServiceStart, At(2024, 1, 15)));
  // The stop instant itself still counts; one second later it does not.
  EXPECT_TRUE(RunsOnServiceEvent(on_start, TaskType::kOnServiceStart, At(2024, 2, 1)));
  EXPECT_FALSE(RunsOnServiceEvent(on_start, TaskType::kOnServiceStop, At(2024, 1, 15)));
  EXPECT_FALSE(RunsOnServiceEvent(on_start, TaskType::kOnServiceStart, At(2023, 12, 31)));
  EXPECT_FALSE(RunsOnServiceEvent(on_start, TaskType::kOnServiceStart, At(2024, 2, 1, 0, 0, 1)));
  const TaskTiming endless{TaskType::kOnServiceStop, At(2024, 1, 1), {}, 0s, 0, 0};
  // With no stop, any time from the start on qualifies.
  EXPECT_TRUE(RunsOnServiceEvent(endless, TaskType::kOnServiceStop, At(2099, 1, 1)));
}

TEST(LocalTimeFromSystem, UsesTheProcessTimeZone) {
  const auto noon_utc = sys_days{2024y / 1 / 1} + 12h;
  {
    ScopedEnv zone("TZ", "UTC");
    // tzset makes the C library reread TZ after ScopedEnv changes it.
    tzset();
    EXPECT_EQ(Show(LocalTimeFromSystem(noon_utc)), "2024-01-01 12:00:00");
  }
  {
    // In POSIX TZ syntax a negative offset lies east of UTC, so this zone is UTC+3 and noon UTC
    // reads 15:00.
    ScopedEnv zone("TZ", "<+03>-3");
    tzset();
    EXPECT_EQ(Show(LocalTimeFromSystem(noon_utc)), "2024-01-01 15:00:00");
  }
  // Once both scopes have restored TZ, tzset makes later tests see the original zone again.
  tzset();
}

}  // namespace
