/*
 * Maps a TaskRecord to and from the task table and its action link list. LoadTask reads one row by
 * ID, puts TASK_DAY into the week days or the month day according to the task type, and then loads
 * the linked actions. SaveTask runs three steps through RunSave in a fixed order: the name clash
 * test, the row write, and the rewrite of the action links. The `&&` chain stops at the first step
 * that fails. Tasks run at service start or stop store the current local time of day instead of
 * their own time, and only week-day and monthly tasks store a nonzero TASK_DAY. DeleteTask hands
 * the two statements of kDeleteGroup and the ID to DeleteInTransaction.
 */
#include "configdb/task_store.h"

#include <QDateTime>
#include <array>
#include <chrono>

#include "db/sql_query.h"
#include "platform/clock.h"
#include "configdb/action_store.h"
#include "configdb/link_lists.h"
#include "configdb/setup_statements.h"

namespace {

// The array is passed whole to DeleteInTransaction, and its size of 2 is part of the type, so
// adding a statement means changing the count as well.
constexpr std::array<DeleteStep, 2> kDeleteGroup = {{{setup_sql::L10}, {setup_sql::K5}}};
// This is 86,400,000 ms; dividing a time of day in milliseconds by it gives the fraction of one
// day count.
constexpr double kMillisecondsPerDay = 24.0 * 60 * 60 * 1000;

bool RunsAtServiceEvent(TaskType type) {
  return type == TaskType::kOnServiceStart || type == TaskType::kOnServiceStop;
}

// The local time of day now, as a day count on day 0.
double TimeOfDayNow() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      SystemNow().time_since_epoch());
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(now.count());
  // QDateTime applies the local time zone before the time of day is taken; for example, 06:00
  // local gives 21,600,000 / 86,400,000 = 0.25.
  return local.time().msecsSinceStartOfDay() / kMillisecondsPerDay;
}

double TaskTimeToStore(const TaskRecord& task) {
  // For service start and stop tasks, task.task_time is ignored entirely, so their stored time
  // changes on every save.
  return RunsAtServiceEvent(task.type) ? TimeOfDayNow() : task.task_time;
}

int32_t TaskDayToStore(const TaskRecord& task) {
  // A monthly task with month_day 15 stores 15; a periodic task stores 0 even if week_days holds
  // bits.
  switch (task.type) {
    case TaskType::kWeekDays: return task.week_days;
    case TaskType::kMonthly: return task.month_day;
    default: return 0;
  }
}

bool WriteTask(DbConnection& connection, int id, std::string_view name, const TaskRecord& task,
               int* task_id, DbError* error) {
  // K4 is used when an ID is given and K3 for a new task; only the K4 path binds :pID below.
  SqlQuery write(connection, id != 0 ? setup_sql::K4 : setup_sql::K3);
  write.BindText(":pName", name)
      .BindInt(":pTypeID", static_cast<int32_t>(task.type))
      .BindDateTime(":pDateStart", task.date_start)
      .BindDateTime(":pDateStop", task.date_stop)
      .BindDouble(":pTaskTime", TaskTimeToStore(task))
      .BindInt(":pTaskDay", TaskDayToStore(task))
      .BindBool(":pEnabled", task.enabled);
  if (id != 0) write.BindInt(":pID", id);
  if (!write.Exec(error)) return false;
  if (id != 0) {
    *task_id = id;
    return true;
  }
  // The new row's ID is read back through K2 and the trimmed name; this depends on the clash test
  // having passed earlier in the same save.
  return ReadNewRecordId(connection, setup_sql::K2, name, task_id, error);
}

// Each field is set only for its own type, so the other one keeps whatever the caller had in
// *task.
void ReadTaskDay(TaskRecord* task, int32_t task_day) {
  if (task->type == TaskType::kWeekDays) task->week_days = task_day;
  if (task->type == TaskType::kMonthly) task->month_day = task_day;
}

}  // namespace

bool LoadTasks(DbConnection& connection, std::vector<TaskEntry>* tasks, DbError* error) {
  SqlQuery query(connection, setup_sql::K6);
  return ReadEntries(query, &ReadNamedEntry, tasks, error);
}

bool LoadTask(DbConnection& connection, int id, TaskRecord* task, DbError* error) {
  SqlQuery query(connection, setup_sql::K1);
  query.BindInt(":pID", id);
  if (!query.Exec(error)) return false;
  if (!query.Next()) {
    *error = DbErrorFromText("The task no longer exists.");
    return false;
  }
  task->name = query.TrimmedText("NAME");
  task->type = static_cast<TaskType>(query.Int("TYPE_ID"));
  // A missing DATE_START becomes day count 0, while a missing DATE_STOP stays empty, meaning the
  // task has no end.
  task->date_start = query.DateTime("DATE_START").value_or(0);
  task->date_stop = query.DateTime("DATE_STOP");
  task->task_time = query.Double("TASK_TIME");
  ReadTaskDay(task, query.Int("TASK_DAY"));
  task->enabled = query.Bool("ENABLED");
  // If the action load fails, the row fields above are already filled in, but the call still
  // returns false.
  return LoadTaskActions(connection, id, &task->actions, error);
}

SaveResult SaveTask(DbConnection& connection, int id, const TaskRecord& task, int* saved_id,
                    DbError* error) {
  // The trimmed name is used for both the clash lookup and the write, so blanks around a name
  // cannot get past the clash test.
  const std::string name = TrimBlanks(task.name);
  const auto actions = IdsOf(task.actions);
  // WriteTask fills this through the by-reference capture, either with the given ID or with the ID
  // read back after the insert.
  int task_id = 0;
  const SaveResult result = RunSave(
      connection,
      [&](bool* clashed, DbError* step_error) {
        SqlQuery clash(connection, setup_sql::K2);
        clash.BindText(":pName", name);
        // Because of short-circuiting, a clash or a failed write means the link list is never
        // touched.
        return PassesClashTest(clash, id, kTaskClashText, clashed, step_error) &&
               WriteTask(connection, id, name, task, &task_id, step_error) &&
               SaveLinkList(connection, LinkList::kTaskActions, task_id, RuleDirection::kSend,
                            actions, step_error);
      },
      error);
  // On a clash or a failure, *saved_id is left as the caller set it.
  if (result == SaveResult::kSaved) *saved_id = task_id;
  return result;
}

bool DeleteTask(DbConnection& connection, int id, DbError* error) {
  return DeleteInTransaction(connection, kDeleteGroup, id, 0, error);
}
