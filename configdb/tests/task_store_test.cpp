// Scheduled tasks: TASK_DAY by type, the NULL end date, TASK_TIME as a day count (the
// clock's time of day for tasks run at service start or stop), the clash test, deletion of
// any task, and rollback.
#include <gtest/gtest.h>

#include <QDateTime>
#include <chrono>

#include "platform/clock.h"
#include "configdb/action_store.h"
#include "configdb/task_store.h"
#include "testsupport/config_test_database.h"
#include "testsupport/config_store_support.h"

namespace {

using Rows = std::vector<std::vector<int>>;

// One millisecond as a fraction of a day, 1/86 400 000, the tolerance for day counts read back.
constexpr double kOneMillisecond = 1.0 / (24.0 * 60 * 60 * 1000);
// 5/86 400, about 0.0000579 of a day.
constexpr double kFiveSeconds = 5.0 / (24 * 60 * 60);
// 14 March 2024, 09:30 and 17 March 2024, 18:00 as day counts.
constexpr double kStart = 45365.0 + 9.5 / 24;
constexpr double kStop = 45368.75;

class TaskStoreTest : public SetupDatabaseTest {
 protected:
  // Id 0 asks SaveTask for a new row; the new id comes back through id.
  int SaveNew(const TaskRecord& task) {
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveTask(Db(), 0, task, &id, &error), SaveResult::kSaved)
        << DatabaseErrorText(error);
    return id;
  }

  TaskRecord Load(int id) {
    TaskRecord task;
    DbError error;
    EXPECT_TRUE(LoadTask(Db(), id, &task, &error)) << DatabaseErrorText(error);
    return task;
  }

  int StoredTaskDay(int id) {
    const auto rows =
        IntRows(Db(), "SELECT TASK_DAY FROM SMS_TASKS WHERE ID=:pID", {{":pID", id}}, {"TASK_DAY"});
    // -1 stands for no such row.
    return rows.empty() ? -1 : rows[0][0];
  }
};

// Sets both the week days and the month day whatever the type, so TASK_DAY shows which one a type
// keeps; the run time is day 45365 plus five seconds.
TaskRecord Task(const char* name, TaskType type) {
  TaskRecord task;
  task.name = name;
  task.type = type;
  task.date_start = kStart;
  task.task_time = 45365.0 + kFiveSeconds;
  task.week_days = week_day::kMonday | week_day::kWednesday | week_day::kFriday;
  task.month_day = 15;
  return task;
}

TEST_P(TaskStoreTest, TaskDayHoldsWeekDayBitsOrTheDayOfTheMonthByType) {
  struct Case {
    TaskType type;
    int stored;
  };
  // 21 is the Monday, Wednesday and Friday bits; periodic and service tasks store 0 though both
  // fields are set.
  const Case cases[] = {{TaskType::kPeriodic, 0},       {TaskType::kWeekDays, 21},
                        {TaskType::kMonthly, 15},       {TaskType::kOnServiceStart, 0},
                        {TaskType::kOnServiceStop, 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // ++n gives each task its own name, "task 1" to "task 5", so no save clashes.
    const int id = SaveNew(Task(("task " + std::to_string(++n)).c_str(), c.type));
    EXPECT_EQ(StoredTaskDay(id), c.stored);
    const TaskRecord loaded = Load(id);
    EXPECT_EQ(loaded.type, c.type);
    if (c.type == TaskType::kWeekDays) {
      EXPECT_EQ(loaded.week_days, 21);
    }
    if (c.type == TaskType::kMonthly) {
      EXPECT_EQ(loaded.month_day, 15);
    }
  }
}

TEST_P(TaskStoreTest, NoEndDateIsStoredAsNullAndDatesReadBackAsStored) {
  TaskRecord endless = Task("endless", TaskType::kPeriodic);
  const int endless_id = SaveNew(endless);
  TaskRecord bounded = Task("bounded", TaskType::kPeriodic);
  bounded.date_stop = kStop;
  const int bounded_id = SaveNew(bounded);

  // Only the task without an end has a NULL DATE_STOP.
  EXPECT_EQ(IntRows(Db(), "SELECT ID FROM SMS_TASKS WHERE DATE_STOP IS NULL", {}, {"ID"}),
            (Rows{{endless_id}}));
  const TaskRecord loaded = Load(endless_id);
  EXPECT_FALSE(loaded.date_stop.has_value());
  EXPECT_NEAR(loaded.date_start, kStart, kOneMillisecond);
  // A periodic task keeps the date part of its run time as well as the five seconds.
  EXPECT_NEAR(loaded.task_time, 45365.0 + kFiveSeconds, kOneMillisecond);
  ASSERT_TRUE(Load(bounded_id).date_stop.has_value());
  EXPECT_NEAR(*Load(bounded_id).date_stop, kStop, kOneMillisecond);

  // Editing drops the end again.
  bounded.date_stop.reset();
  int saved = 0;
  DbError error;
  // Saving under the existing id writes the NULL end over the stored date.
  ASSERT_EQ(SaveTask(Db(), bounded_id, bounded, &saved, &error), SaveResult::kSaved);
  EXPECT_FALSE(Load(bounded_id).date_stop.has_value());
}

TEST_P(TaskStoreTest, ServiceStartAndStopTasksStoreTheTimeOfDayOnDayZero) {
  const QDateTime local(QDate(2024, 3, 14), QTime(16, 45, 30));
  // Pins the clock to this local time; toMSecsSinceEpoch turns the local date and time into
  // milliseconds since the epoch.
  ScopedClockOverride clock(std::chrono::system_clock::time_point(
      std::chrono::milliseconds(local.toMSecsSinceEpoch())));
  // 16:45:30 is 60 330 s, and 60 330 / 86 400 is about 0.69826 of a day.
  const double time_of_day = (16 * 3600 + 45 * 60 + 30) / 86400.0;
  for (TaskType type : {TaskType::kOnServiceStart, TaskType::kOnServiceStop}) {
    const int id = SaveNew(Task(type == TaskType::kOnServiceStart ? "start" : "stop", type));
    // The day 45365 set by Task is not kept: only the clock's time of day is stored, on day zero.
    EXPECT_NEAR(Load(id).task_time, time_of_day, kOneMillisecond);
  }
}

TEST_P(TaskStoreTest, ATakenNameIsRefusedAndAnyTaskCanBeDeletedWithItsActionLinks) {
  ActionRecord action;
  action.name = "act";
  action.class_id = "{6C2B8F7A-11D3-4E0B-9A57-3F1C2D4E5A60}";
  int action_id = 0;
  DbError error;
  ASSERT_EQ(SaveAction(Db(), 0, action, &action_id, &error), SaveResult::kSaved);

  TaskRecord first = Task("Ночью", TaskType::kMonthly);
  first.actions = Linked<ActionEntry>({action_id});
  const int first_id = SaveNew(first);
  // The first task saved into the empty table takes the reserved id.
  ASSERT_EQ(first_id, kReservedRowId);
  const TaskRecord loaded = Load(first_id);
  ASSERT_EQ(loaded.actions.size(), 1u);
  EXPECT_EQ(loaded.actions[0].name, "act");

  // Blanks round the same name still clash.
  TaskRecord second = Task(" Ночью ", TaskType::kPeriodic);
  second.actions = Linked<ActionEntry>({action_id});
  int saved = -1;
  EXPECT_EQ(SaveTask(Db(), 0, second, &saved, &error), SaveResult::kClash);
  EXPECT_EQ(DatabaseErrorReport(error), std::vector<std::string>{std::string(kTaskClashText)});
  // The refused save wrote neither a task nor an action link.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_TASKS"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_ACTIONS_TASKS"), 1);

  ASSERT_TRUE(DeleteTask(Db(), first_id, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_TASKS"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_ACTIONS_TASKS"), 0);
  // Deleting removes the task and its link but keeps the action itself.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_ACTIONS"), 1);
}

TEST_P(TaskStoreTest, ASaveWhoseActionLinksFailLeavesNothingBehind) {
  const int kept = SaveNew(Task("kept", TaskType::kPeriodic));
  // From here both saves below are expected to fail.
  RefuseActionLinks(Db());
  TaskRecord task = Task("kept", TaskType::kMonthly);
  task.actions = Linked<ActionEntry>({3});
  int saved = -1;
  DbError error;
  EXPECT_EQ(SaveTask(Db(), kept, task, &saved, &error), SaveResult::kFailed);
  task.name = "new";
  // A new task fails the same way and leaves saved untouched at -1.
  EXPECT_EQ(SaveTask(Db(), 0, task, &saved, &error), SaveResult::kFailed);
  EXPECT_EQ(saved, -1);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_TASKS"), 1);
  // The kept task is still periodic and alone, so the update of its row was rolled back with the
  // failed links.
  EXPECT_EQ(Load(kept).type, TaskType::kPeriodic);
}

INSTANTIATE_TEST_SUITE_P(Engines, TaskStoreTest, kBothEngines, EngineName());

}  // namespace
