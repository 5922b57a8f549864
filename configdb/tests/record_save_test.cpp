// The shared save and delete machinery: a deletion group is all or nothing, and a failed or
// refused save commits nothing of what it wrote before.
#include <gtest/gtest.h>

#include "configdb/record_save.h"
#include "configdb/setup_statements.h"
#include "testsupport/config_test_database.h"
#include "testsupport/config_store_support.h"

namespace {

class RecordSaveTest : public SetupDatabaseTest {
 protected:
  // Counts the link rows of user 1 in SMS_USERS_RULES.
  long long AdminLinks() {
    return Count("SELECT COUNT(*) AS N FROM SMS_USERS_RULES WHERE USER_ID=1");
  }
};

TEST_P(RecordSaveTest, ADeletionGroupWhoseLastStepFailsDeletesNothing) {
  ExecOrFail(Db(), "INSERT INTO SMS_USERS_RULES (RULE_ID,USER_ID,DIRECTION,ORDER_NUM)"
                   " VALUES (1,1,0,0)");
  // The second step breaks a NOT NULL column, as a failing statement of a real group would.
  const DeleteStep steps[] = {
      {setup_sql::L12},
      {"INSERT INTO SMS_USERS_RULES (RULE_ID,USER_ID,DIRECTION,ORDER_NUM)"
       " VALUES (:pID,NULL,:pDirection,0)",
       true},
  };
  DbError error;
  // The second step fails on its NULL USER_ID, so the first step's deletion is undone and the link
  // stays.
  EXPECT_FALSE(DeleteInTransaction(Db(), steps, 1, 0, &error));
  EXPECT_FALSE(error.provider_errors.empty());
  EXPECT_EQ(AdminLinks(), 1);

  // A span over the first step alone runs the same group without the failing insert, and that
  // commits.
  EXPECT_TRUE(DeleteInTransaction(Db(), std::span(steps, 1), 1, 0, &error));
  EXPECT_EQ(AdminLinks(), 0);
}

TEST_P(RecordSaveTest, ARefusedOrFailedSaveRollsBackWhatItWrote) {
  const auto write_link = [&](DbError* error) {
    SqlQuery insert(Db(), setup_sql::L7);
    insert.BindInt(":pRuleID", 1).BindInt(":pUserID", 1).BindInt(":pDirection", 0)
        .BindInt(":pOrder", 0);
    return insert.Exec(error);
  };
  DbError error;
  // The step reports a clash after writing a link. RunSave must return kClash, pass on the step's
  // error text, and keep nothing.
  EXPECT_EQ(RunSave(Db(),
                    [&](bool* clashed, DbError* step_error) {
                      if (!write_link(step_error)) return false;
                      *clashed = true;
                      *step_error = DbErrorFromText("clash");
                      return false;
                    },
                    &error),
            SaveResult::kClash);
  EXPECT_EQ(error.text, "clash");
  // The second write breaks the NOT NULL ACTION_ID column, giving kFailed.
  EXPECT_EQ(RunSave(Db(),
                    [&](bool*, DbError* step_error) {
                      return write_link(step_error) &&
                             SqlQuery(Db(), "INSERT INTO SMS_ACTIONS_TASKS (TASK_ID,ACTION_ID)"
                                            " VALUES (1,NULL)")
                                 .Exec(step_error);
                    },
                    &error),
            SaveResult::kFailed);
  // Neither of the two refused saves left its link behind.
  EXPECT_EQ(AdminLinks(), 0);
  EXPECT_EQ(RunSave(Db(), [&](bool*, DbError* step_error) { return write_link(step_error); },
                    &error),
            SaveResult::kSaved);
  EXPECT_EQ(AdminLinks(), 1);
}

TEST_P(RecordSaveTest, ClashTestLooksPastTheEditedRecordsOwnRow) {
  ExecOrFail(Db(), "INSERT INTO SMS_SEND_RULES (NAME,PREFIX,ENABLED) VALUES ('second','+7',1)");
  // Rule 1 matches by name and is skipped as the edited record's own row, so the +7 clash with
  // "second" must still be found. On a clash, the given text becomes the whole report.
  SqlQuery test(Db(), setup_sql::R2);
  test.BindText(":pName", "Default").BindText(":pPrefix", "+7");
  bool clashed = false;
  DbError error;
  EXPECT_FALSE(PassesClashTest(test, kReservedRowId, "taken", &clashed, &error));
  EXPECT_TRUE(clashed);
  EXPECT_EQ(DatabaseErrorReport(error), std::vector<std::string>{"taken"});

  // With +8, nothing besides rule 1 itself matches, so the test passes.
  test.BindText(":pPrefix", "+8");
  clashed = false;
  EXPECT_TRUE(PassesClashTest(test, kReservedRowId, "taken", &clashed, &error));
  EXPECT_FALSE(clashed);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordSaveTest, kBothEngines, EngineName());

}  // namespace
