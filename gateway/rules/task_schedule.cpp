#include "gateway/rules/task_schedule.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

using std::chrono::days;
using std::chrono::local_days;
using std::chrono::seconds;

constexpr auto kDayZero = local_days{std::chrono::year{1899} / 12 / 30};
constexpr double kSecondsPerDay = 86'400.0;
constexpr int kWeekDayBits = 0x7F;
constexpr int kLastMonthDay = 31;
// A slot lies at most this many days ahead of a given day, whichever days are chosen.
constexpr int kWeekDaysToScan = 8;
// The chosen day (or the month's last) falls in this month or the next.
constexpr int kMonthsToScan = 2;

// The time of day of a day count: the part after the whole days, counted forward.
seconds TimeOfDay(double day_count) {
  const double fraction = std::fabs(day_count - std::trunc(day_count));
  return seconds{std::llround(fraction * kSecondsPerDay)};
}

bool WeekDayChosen(int32_t week_days, local_days day) {
  const unsigned iso = std::chrono::weekday{day}.iso_encoding();  // Monday 1 ... Sunday 7
  return (week_days & (1 << (iso - 1))) != 0;
}

std::optional<LocalTime> NextPeriodic(const TaskTiming& task, LocalTime from) {
  const seconds period = task.time_of_day;
  if (period <= seconds::zero()) return std::nullopt;
  if (from < task.start) return task.start;
  return task.start + ((from - task.start) / period + 1) * period;
}

std::optional<LocalTime> NextWeekly(const TaskTiming& task, LocalTime from) {
  if ((task.week_days & kWeekDayBits) == 0) return std::nullopt;
  const local_days first = std::chrono::floor<days>(std::max(from, task.start));
  for (int offset = 0; offset <= kWeekDaysToScan; ++offset) {
    const local_days day = first + days{offset};
    const LocalTime slot = day + task.time_of_day;
    if (slot > from && slot >= task.start && WeekDayChosen(task.week_days, day)) return slot;
  }
  return std::nullopt;
}

std::optional<LocalTime> NextMonthly(const TaskTiming& task, LocalTime from) {
  if (task.month_day < 1 || task.month_day > kLastMonthDay) return std::nullopt;
  const std::chrono::year_month_day first{std::chrono::floor<days>(std::max(from, task.start))};
  const std::chrono::year_month month_of_first = first.year() / first.month();
  for (int offset = 0; offset <= kMonthsToScan; ++offset) {
    const std::chrono::year_month month = month_of_first + std::chrono::months{offset};
    const unsigned last = unsigned{(month / std::chrono::last).day()};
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
    case TaskType::kOnServiceStart:
    case TaskType::kOnServiceStop:
      break;
  }
  return std::nullopt;
}

}  // namespace

LocalTime LocalTimeFromDayCount(double day_count) {
  const double whole = std::trunc(day_count);
  return kDayZero + days{static_cast<long long>(whole)} + TimeOfDay(day_count);
}

LocalTime LocalTimeFromSystem(std::chrono::system_clock::time_point now) {
  const std::time_t stamp = std::chrono::system_clock::to_time_t(now);
  std::tm fields{};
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
  if (task.date_stop) timing.stop = LocalTimeFromDayCount(*task.date_stop);
  timing.time_of_day = TimeOfDay(task.task_time);
  timing.week_days = task.week_days;
  timing.month_day = task.month_day;
  return timing;
}

std::optional<LocalTime> NextTaskRun(const TaskTiming& task, std::optional<LocalTime> last_run,
                                     LocalTime after) {
  const LocalTime from = last_run ? std::max(after, *last_run) : after;
  const std::optional<LocalTime> slot = NextSlot(task, from);
  if (!slot || (task.stop && *slot > *task.stop)) return std::nullopt;
  return slot;
}

bool RunsOnServiceEvent(const TaskTiming& task, TaskType event, LocalTime now) {
  return task.type == event && now >= task.start && (!task.stop || now <= *task.stop);
}
