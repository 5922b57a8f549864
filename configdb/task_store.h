// Tasks of the schedule service: the page list and loading, saving and deleting one task
// with the actions it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configdb/config_records.h"
#include "db/db_connection.h"
#include "configdb/list_entries.h"
#include "configdb/record_save.h"

/// Refusal of a task name another task has.
inline constexpr std::string_view kTaskClashText = "Задание с таким именем уже существует.";


/// A task as its dialog holds it. Date-times are day counts (platform/day_count.h).
struct TaskRecord {
  std::string name;
  TaskType type = TaskType::kPeriodic;
  double date_start = 0;
  std::optional<double> date_stop;  // none: the task has no end
  double task_time = 0;  // the period (periodic) or the time of day of the run
  int32_t week_days = 0;  // week_day bits, for kWeekDays
  int32_t month_day = 1;  // 1 to 31, for kMonthly
  bool enabled = true;
  std::vector<ActionEntry> actions;
};

/// All tasks (the page list). Returns false with the reason in `*error`.
bool LoadTasks(DbConnection& connection, std::vector<TaskEntry>* tasks, DbError* error);

/// Reads task `id` with its actions; TASK_DAY goes to the week days or the day of the month
/// as the type uses it. Returns false with the reason (also when it no longer exists).
bool LoadTask(DbConnection& connection, int id, TaskRecord* task, DbError* error);

/// Saves task `id` (0 for a new one) with its actions in one transaction. The name is
/// trimmed; a task without end stores NULL; a task run at service start or stop stores the
/// current time of day (SystemNow) on day 0 as its time. On success `*saved_id` is the
/// task's ID. A name another task has writes nothing.
SaveResult SaveTask(DbConnection& connection, int id, const TaskRecord& task, int* saved_id,
                    DbError* error);

/// Deletes task `id` (any task, 1 included) and its action links in one transaction.
bool DeleteTask(DbConnection& connection, int id, DbError* error);
