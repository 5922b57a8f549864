/*
 * Computes when scheduled tasks run. TimingOf turns a task's day-count fields into local
 * wall-clock times and a time of day in seconds. NextTaskRun starts from the later of the
 * requested time and the last run, and dispatches by type to a periodic, weekly or monthly search.
 * Each search returns the first slot strictly after that point and not before the start.
 * NextTaskRun then drops a slot beyond the stop time. Start and stop tasks have no slots;
 * RunsOnServiceEvent only checks their type and the start-stop window. LocalTimeFromSystem
 * converts the system clock to the same local wall-clock form through localtime_r.
 */
#include "gateway/rules/task_schedule.h"

#include <algorithm>
#include <ctime>

#include "platform/day_count.h"

namespace {

using std::chrono::days;
using std::chrono::local_days;
using std::chrono::seconds;

// Seven low bits, one per weekday: Monday is bit 0 (value 1) and Sunday bit 6 (value 64); higher
// bits are ignored.
constexpr int kWeekDayBits = 0x7F;
// Months shorter than this clamp the chosen day to their last day.
constexpr int kLastMonthDay = 31;
// A slot lies at most this many days ahead of a given day, whichever days are chosen.
constexpr int kWeekDaysToScan = 8;
// The chosen day (or the month's last) falls in this month or the next.
constexpr int kMonthsToScan = 2;

// To the nearest second, halves up.
template <typename Time>
auto ToSecond(Time time) {
  // Adding half a second before flooring rounds halves up: 1.499 s becomes 1 s and 1.5 s becomes 2
  // s.
  return std::chrono::floor<seconds>(time + std::chrono::milliseconds{500});
}

// The time of day of a day count, to the second. Split off before rounding to the second, so
// that a period just short of a day stays a whole day instead of becoming none.
seconds TimeOfDay(double day_count) {
  const LocalMilliseconds time = DayCountToLocalTime(day_count);
  // Example: a time of day of 86399.6 s rounds to 86400 s, a whole day; rounding the full time
  // first would land on the next midnight and give 0.
  return ToSecond(time - std::chrono::floor<days>(time));
}

bool WeekDayChosen(int32_t week_days, local_days day) {
  // Shifting by iso - 1 maps Monday 1 to bit value 1 and Sunday 7 to 64.
  const unsigned iso = std::chrono::weekday{day}.iso_encoding();  // Monday 1 ... Sunday 7
  return (week_days & (1 << (iso - 1))) != 0;
}

std::optional<LocalTime> NextPeriodic(const TaskTiming& task, LocalTime from) {
  const seconds period = task.time_of_day;
  // A zero or negative period has no next run; the division below also needs a positive period.
  if (period <= seconds::zero()) return std::nullopt;
  if (from < task.start) return task.start;
  // Integer division counts whole periods elapsed. Example: start 08:00, period 3600 s, from 10:30
  // gives 9000/3600 = 2, plus 1, so 11:00; from exactly 10:00 also gives 11:00, strictly later.
  return task.start + ((from - task.start) / period + 1) * period;
}

std::optional<LocalTime> NextWeekly(const TaskTiming& task, LocalTime from) {
  if ((task.week_days & kWeekDayBits) == 0) return std::nullopt;
  // The search starts on the day of whichever is later, from or start, so no slot precedes
  // DATE_START.
  const local_days first = std::chrono::floor<days>(std::max(from, task.start));
  // Offsets 0 to 8 cover nine days: today's slot may be past, and a single chosen weekday can be a
  // week ahead.
  for (int offset = 0; offset <= kWeekDaysToScan; ++offset) {
    const local_days day = first + days{offset};
    const LocalTime slot = day + task.time_of_day;
    // The strict comparison keeps a slot equal to from, such as the last run, from being returned
    // again.
    if (slot > from && slot >= task.start && WeekDayChosen(task.week_days, day)) return slot;
  }
  return std::nullopt;
}

std::optional<LocalTime> NextMonthly(const TaskTiming& task, LocalTime from) {
  // A day outside 1 to 31 can never match, so there is no next run.
  if (task.month_day < 1 || task.month_day > kLastMonthDay) return std::nullopt;
  const std::chrono::year_month_day first{std::chrono::floor<days>(std::max(from, task.start))};
  const std::chrono::year_month month_of_first = first.year() / first.month();
  for (int offset = 0; offset <= kMonthsToScan; ++offset) {
    const std::chrono::year_month month = month_of_first + std::chrono::months{offset};
    const unsigned last = unsigned{(month / std::chrono::last).day()};
    // The day is clamped to the month's length: 31 in a 30-day month gives the 30th, 29 in a
    // common-year February gives the 28th.
    const auto day = std::chrono::day{std::min(static_cast<unsigned>(task.month_day), last)};
    const LocalTime slot = local_days{month / day} + task.time_of_day;
    if (slot > from && slot >= task.start) return slot;
  }
  return std::nullopt;
}

std::optional<LocalTime> NextSlot(const TaskTiming& task, LocalTime from) {
  switch (task.type) {
    case TaskType::kPeriodic:
      return NextPeriodic(task, from);
    case TaskType::kWeekDays:
      return NextWeekly(task, from);
    case TaskType::kMonthly:
      return NextMonthly(task, from);
    // Start and stop tasks have no timed slot; RunsOnServiceEvent decides for them.
    case TaskType::kOnServiceStart:
    case TaskType::kOnServiceStop:
      break;
  }
  return std::nullopt;
}

}  // namespace

LocalTime LocalTimeFromDayCount(double day_count) {
  return ToSecond(DayCountToLocalTime(day_count));
}

LocalTime LocalTimeFromSystem(std::chrono::system_clock::time_point now) {
  const std::time_t stamp = std::chrono::system_clock::to_time_t(now);
  std::tm fields{};
  // localtime_r applies the process's time zone and does not share a static result between
  // threads.
  localtime_r(&stamp, &fields);
  const auto month = static_cast<unsigned>(fields.tm_mon + 1);
  const auto day = static_cast<unsigned>(fields.tm_mday);
  const std::chrono::year_month_day date{std::chrono::year{fields.tm_year + 1900},
                                         std::chrono::month{month}, std::chrono::day{day}};
  return local_days{date} + std::chrono::hours{fields.tm_hour} +
         std::chrono::minutes{fields.tm_min} + seconds{fields.tm_sec};
}

TaskTiming TimingOf(const TaskConfig& task) {
  TaskTiming timing;
  timing.type = task.type;
  timing.start = LocalTimeFromDayCount(task.date_start);
  // Without DATE_STOP, stop stays empty and the task never ends.
  if (task.date_stop) timing.stop = LocalTimeFromDayCount(*task.date_stop);
  timing.time_of_day = TimeOfDay(task.task_time);
  timing.week_days = task.week_days;
  timing.month_day = task.month_day;
  return timing;
}

std::optional<LocalTime> NextTaskRun(const TaskTiming& task, std::optional<LocalTime> last_run,
                                     LocalTime after) {
  // Taking the later of the two means a clock set back after a run cannot make that run happen
  // again.
  const LocalTime from = last_run ? std::max(after, *last_run) : after;
  const std::optional<LocalTime> slot = NextSlot(task, from);
  // The stop bound is inclusive: a slot exactly at DATE_STOP still runs.
  if (!slot || (task.stop && *slot > *task.stop)) return std::nullopt;
  return slot;
}

bool RunsOnServiceEvent(const TaskTiming& task, TaskType event, LocalTime now) {
  // Both DATE_START and DATE_STOP are inclusive bounds here.
  return task.type == event && now >= task.start && (!task.stop || now <= *task.stop);
}
