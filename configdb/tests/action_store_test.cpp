// Actions: what is stored and read back, the clash test, deletion with its rule and task
// links (action 1 excepted), and rollback.
#include <gtest/gtest.h>

#include "configdb/action_store.h"
#include "configdb/rule_store.h"
#include "configdb/task_store.h"
#include "testsupport/config_test_database.h"
#include "testsupport/config_store_support.h"

namespace {

using Rows = std::vector<std::vector<int>>;

constexpr const char* kClassId = "{6C2B8F7A-11D3-4E0B-9A57-3F1C2D4E5A60}";

class ActionStoreTest : public SetupDatabaseTest {
 protected:
  // This fills in the class when it is empty, so a test record needs only the fields it checks; a
  // failed save still returns, with id 0.
  int SaveNew(ActionRecord action) {
    if (action.class_id.empty()) action.class_id = kClassId;
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveAction(Db(), 0, action, &id, &error), SaveResult::kSaved)
        << DatabaseErrorText(error);
    return id;
  }

  ActionRecord Load(int id) {
    ActionRecord action;
    DbError error;
    EXPECT_TRUE(LoadAction(Db(), id, &action, &error)) << DatabaseErrorText(error);
    return action;
  }

  int NewRecvRule(const char* name) {
    // The name doubles as the third text field; the rule has no lists, and it is saved as new.
    RecvRuleRecord rule{name, "+7", name, true, {}};
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveRecvRule(Db(), 0, rule, &id, &error), SaveResult::kSaved);
    return id;
  }
};

TEST_P(ActionStoreTest, ActionIsStoredWithItsRulesAndReadBackTrimmed) {
  const int recv = NewRecvRule("Входящие");
  ActionRecord action;
  action.name = "  Запуск программы ";
  action.class_id = kClassId;
  action.config = "<CONFIG path=\"/usr/bin/logger\"/>\r\n";
  action.enabled = false;
  action.exec_time = 999;
  // The send side gets only the reserved rule; the receive side gets the new rule and the reserved
  // one.
  action.send_rules = Linked<SendRuleEntry>({kReservedRowId});
  action.recv_rules = Linked<RecvRuleEntry>({recv, kReservedRowId});
  const int id = SaveNew(action);

  // The name's blanks are removed before it is written, whereas the configuration keeps its
  // trailing CR LF in the table and loses it only on reading.
  EXPECT_EQ(StoredText(Db(), "SMS_ACTIONS", "NAME", id), "Запуск программы");
  EXPECT_EQ(StoredText(Db(), "SMS_ACTIONS", "CFG_STR", id), action.config);
  const ActionRecord loaded = Load(id);
  EXPECT_EQ(loaded.name, "Запуск программы");
  EXPECT_EQ(loaded.class_id, kClassId);
  EXPECT_EQ(loaded.config, "<CONFIG path=\"/usr/bin/logger\"/>");
  EXPECT_FALSE(loaded.enabled);
  EXPECT_EQ(loaded.exec_time, 999);
  EXPECT_EQ(IdsOf(loaded.send_rules), std::vector<int>{kReservedRowId});
  ASSERT_EQ(loaded.recv_rules.size(), 2u);
  // Send links have direction 0 and receive links direction 1. The expected order assumes that
  // recv, as a newer rule, has a larger ID than kReservedRowId.
  EXPECT_EQ(IntRows(Db(),
                    "SELECT RULE_ID, DIRECTION FROM SMS_ACTIONS_RULES WHERE ACTION_ID=:pID"
                    " ORDER BY DIRECTION, RULE_ID",
                    {{":pID", id}}, {"RULE_ID", "DIRECTION"}),
            (Rows{{kReservedRowId, 0}, {kReservedRowId, 1}, {recv, 1}}));

  // The rule sees the action from its side.
  RecvRuleRecord rule;
  DbError error;
  ASSERT_TRUE(LoadRecvRule(Db(), recv, &rule, &error));
  // Loading the rule reads the same link rows from the other side, so the action shows up in the
  // rule's own action list.
  EXPECT_EQ(IdsOf(rule.lists.actions), std::vector<int>{id});
}

TEST_P(ActionStoreTest, ATakenNameIsRefusedAndNothingIsWritten) {
  ActionRecord first;
  first.name = "Почта";
  const int id = SaveNew(first);
  ActionRecord second = first;
  // The blanks do not avoid the clash, because the name is trimmed before the test.
  second.name = " Почта  ";
  second.send_rules = Linked<SendRuleEntry>({kReservedRowId});
  int saved = -1;
  DbError error;
  EXPECT_EQ(SaveAction(Db(), 0, second, &saved, &error), SaveResult::kClash);
  EXPECT_EQ(DatabaseErrorReport(error), std::vector<std::string>{std::string(kActionClashText)});
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_ACTIONS"), 1);
  // The refused save wrote not even the send link it carried.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_ACTIONS_RULES"), 0);
  // Saving the action under its own name is no clash.
  EXPECT_EQ(SaveAction(Db(), id, second, &saved, &error), SaveResult::kSaved);
  // The update wrote exactly the one send link that second carries.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_ACTIONS_RULES"), 1);
}

TEST_P(ActionStoreTest, DeletingRemovesRuleAndTaskLinksButNeverActionOne) {
  ActionRecord action;
  action.send_rules = Linked<SendRuleEntry>({kReservedRowId});
  action.recv_rules = Linked<RecvRuleEntry>({kReservedRowId});
  action.name = "first";
  const int first = SaveNew(action);
  // This holds only because the table starts empty, so the first action saved takes the reserved
  // ID.
  ASSERT_EQ(first, kReservedRowId);
  action.name = "second";
  const int second = SaveNew(action);
  TaskRecord task;
  task.name = "nightly";
  task.actions = Linked<ActionEntry>({first, second});
  int task_id = 0;
  DbError error;
  ASSERT_EQ(SaveTask(Db(), 0, task, &task_id, &error), SaveResult::kSaved);

  // The reserved action refuses deletion with a non-empty report, and its links remain.
  EXPECT_FALSE(DeleteAction(Db(), first, &error));
  EXPECT_FALSE(DatabaseErrorReport(error).empty());
  ASSERT_TRUE(DeleteAction(Db(), second, &error)) << DatabaseErrorText(error);

  EXPECT_EQ(StoredText(Db(), "SMS_ACTIONS", "NAME", second), "<none>");
  // Both the send and the receive link of the first action survive, while every link of the
  // deleted one is removed.
  EXPECT_EQ(IntRows(Db(), "SELECT ACTION_ID FROM SMS_ACTIONS_RULES", {}, {"ACTION_ID"}),
            (Rows{{first}, {first}}));
  // Of the task's two links, only the one to the surviving action is left.
  EXPECT_EQ(IntRows(Db(), "SELECT ACTION_ID FROM SMS_ACTIONS_TASKS", {}, {"ACTION_ID"}),
            (Rows{{first}}));
  std::vector<ActionEntry> actions;
  ASSERT_TRUE(LoadActions(Db(), &actions, &error));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].name, "first");
}

TEST_P(ActionStoreTest, ASaveWhoseRuleLinksFailLeavesNothingBehind) {
  ActionRecord action;
  action.name = "kept";
  action.config = "old";
  const int kept = SaveNew(action);
  // The rebuilt link table accepts only direction 0, so the receive link fails after the action
  // row has already been written.
  ExecOrFail(Db(), "DROP TABLE SMS_ACTIONS_RULES");
  ExecOrFail(Db(), "CREATE TABLE SMS_ACTIONS_RULES (RULE_ID INTEGER NOT NULL,"
                   " ACTION_ID INTEGER NOT NULL, DIRECTION INTEGER NOT NULL CHECK (DIRECTION = 0))");
  action.recv_rules = Linked<RecvRuleEntry>({kReservedRowId});
  action.send_rules = Linked<SendRuleEntry>({kReservedRowId});
  action.config = "new";
  int saved = -1;
  DbError error;
  EXPECT_EQ(SaveAction(Db(), kept, action, &saved, &error), SaveResult::kFailed);
  action.name = "new";
  // A new action fails the same way, and the insert must be undone as well.
  EXPECT_EQ(SaveAction(Db(), 0, action, &saved, &error), SaveResult::kFailed);
  EXPECT_EQ(saved, -1);
  EXPECT_FALSE(error.provider_errors.empty());
  EXPECT_EQ(StoredText(Db(), "SMS_ACTIONS", "CFG_STR", kept), "old");
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_ACTIONS"), 1);
  // The send link, with direction 0, would have been accepted, so zero rows proves it was rolled
  // back together with the rest.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_ACTIONS_RULES"), 0);
}

// Every test here runs once for each engine in kBothEngines.
INSTANTIATE_TEST_SUITE_P(Engines, ActionStoreTest, kBothEngines, EngineName());

}  // namespace
