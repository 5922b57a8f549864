// When the schedule service runs a task: the next run of a periodic, weekly or monthly task,
// and whether a start or stop task is due. Pure functions over local wall-clock time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "gateway/common/config_snapshot.h"

/// A local wall-clock time to the second, without a time zone (as the task table keeps it).
using LocalTime = std::chrono::local_seconds;

/// A task's schedule in the form the calculations use.
struct TaskTiming {
  TaskType type = TaskType::kPeriodic;
  LocalTime start{};                  // DATE_START: no run before it
  std::optional<LocalTime> stop;      // DATE_STOP: no run after it; none = no end
  std::chrono::seconds time_of_day{};  // the period (periodic) or the time of the run
  int32_t week_days = 0;              // week_day bits (weekly)
  int32_t month_day = 0;              // 1 to 31 (monthly)
};

/// The local time of a day count (platform/day_count.h), rounded to the second.
LocalTime LocalTimeFromDayCount(double day_count);

/// The local wall-clock time of `now` in the process's time zone.
LocalTime LocalTimeFromSystem(std::chrono::system_clock::time_point now);

/// The schedule of `task`: only the time of day of TASK_TIME counts, its date is noise.
TaskTiming TimingOf(const TaskConfig& task);

/// The first run of `task` later than `after` and later than `last_run` (so that a run is
/// never repeated when the clock goes back), or nothing when there is none: types 3 and 4,
/// a period of zero, no week day chosen, a day of the month outside 1 to 31, or the next
/// run beyond DATE_STOP.
///
/// Periodic runs fall on DATE_START plus whole periods, so that a late or long run does not
/// shift the ones after it; runs missed while the service was down are not made up. Weekly
/// runs fall on the chosen days (Monday 1 ... Sunday 64) at the time of day; monthly runs on
/// the chosen day at the time of day, and on the last day of a month that is shorter (the
/// 31st means the end of every month, the 29th means 28 February in common years). No run
/// falls before DATE_START.
std::optional<LocalTime> NextTaskRun(const TaskTiming& task, std::optional<LocalTime> last_run,
                                     LocalTime after);

/// Whether a task of type `event` (kOnServiceStart or kOnServiceStop) is due at `now`: it is
/// of that type and `now` lies within DATE_START and DATE_STOP.
bool RunsOnServiceEvent(const TaskTiming& task, TaskType event, LocalTime now);
