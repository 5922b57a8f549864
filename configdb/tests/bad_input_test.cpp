// Whatever a user types is bound, never pasted into SQL: quotes, semicolons, backslashes,
// placeholders, Cyrillic and long texts come back exactly, and a value too long for its
// column gives the database error report and writes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "configdb/action_store.h"
#include "configdb/rule_store.h"
#include "configdb/task_store.h"
#include "testsupport/config_test_database.h"
#include "testsupport/config_store_support.h"
#include "configdb/user_store.h"

namespace {

constexpr const char* kClassId = "{6C2B8F7A-11D3-4E0B-9A57-3F1C2D4E5A60}";

// These are quotes, a statement terminator with a comment, backslash escapes, non-Latin letters,
// and tokens shaped like bind placeholders, all of which must be stored literally.
const char* const kHostileTexts[] = {
    "O'Brien \"the\" ''quoted''",
    "x'); DELETE FROM SMS_USERS; --",
    "C:\\path\\n\\0 \\' end\\",
    "Привет, «ёлка» — Ωμέγα",
    ":pName :pID ? %_* @1",
};

class BadInputTest : public SetupDatabaseTest {
 protected:
  // Record is deduced from the save function's pointer type. The ASSERT ends only this helper, not
  // the calling test.
  template <typename Record>
  void ExpectSaved(SaveResult (*save)(DbConnection&, int, const Record&, int*, DbError*),
                   const Record& record, int* id) {
    DbError error;
    ASSERT_EQ(save(Db(), 0, record, id, &error), SaveResult::kSaved) << DatabaseErrorText(error);
  }
};

TEST_P(BadInputTest, HostileTextsAreStoredAndReadBackExactly) {
  // The same id variable is reused, but every save passes 0, so each text adds new rows to every
  // table.
  for (const char* text : kHostileTexts) {
    SCOPED_TRACE(text);
    DbError error;
    int id = 0;

    UserRecord user;
    user.name = text;
    user.note = text;
    user.password = text;
    ExpectSaved(&SaveUser, user, &id);
    UserRecord user_back;
    ASSERT_TRUE(LoadUser(Db(), id, &user_back, &error));
    EXPECT_EQ(user_back.name, text);
    EXPECT_EQ(user_back.note, text);
    EXPECT_EQ(user_back.password, text);

    // The send rule is built with the text as both name and prefix, and no lists.
    ExpectSaved(&SaveSendRule, SendRuleRecord{text, text, true, {}}, &id);
    SendRuleRecord send_back;
    ASSERT_TRUE(LoadSendRule(Db(), id, &send_back, &error));
    EXPECT_EQ(send_back.name, text);
    EXPECT_EQ(send_back.prefix, text);

    ExpectSaved(&SaveRecvRule, RecvRuleRecord{text, text, text, true, {}}, &id);
    RecvRuleRecord recv_back;
    ASSERT_TRUE(LoadRecvRule(Db(), id, &recv_back, &error));
    // The three fields are compared as one concatenation, which also catches texts swapped between
    // fields.
    EXPECT_EQ(recv_back.name + recv_back.prefix + recv_back.body,
              std::string(text) + text + text);

    ActionRecord action;
    action.name = text;
    action.class_id = kClassId;
    action.config = text;
    ExpectSaved(&SaveAction, action, &id);
    ActionRecord action_back;
    ASSERT_TRUE(LoadAction(Db(), id, &action_back, &error));
    EXPECT_EQ(action_back.name, text);
    EXPECT_EQ(action_back.config, text);

    TaskRecord task;
    task.name = text;
    ExpectSaved(&SaveTask, task, &id);
    TaskRecord task_back;
    ASSERT_TRUE(LoadTask(Db(), id, &task_back, &error));
    EXPECT_EQ(task_back.name, text);
  }
  // SMS_USERS holds one row beyond those the loop adds.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS"), 1 + std::size(kHostileTexts));
}

// Cyrillic letters take two bytes in UTF-8, so 20,000 bytes alone would not guarantee 10,000
// characters; the characters are therefore counted in UTF-16 through QString and asserted.
TEST_P(BadInputTest, ATenThousandCharacterConfigurationStringSurvivesWhole) {
  std::string config;
  const std::string piece = "<ITEM name=\"Ключ;\\\" value='Значение'>\r\n\t</ITEM>";
  while (config.size() < 20000) config += piece;  // Cyrillic takes two bytes a letter
  // The text is ended at its last '>' so that no trailing blanks remain for the read-back trimming
  // to remove.
  config.resize(config.rfind('>') + 1);
  const size_t characters = QString::fromStdString(config).size();
  ASSERT_GE(characters, 10000u);

  ActionRecord action;
  action.name = "long";
  action.class_id = kClassId;
  action.config = config;
  int id = 0;
  ExpectSaved(&SaveAction, action, &id);
  // The raw column is checked first, so a change on writing cannot hide behind a matching change
  // on reading.
  EXPECT_EQ(StoredText(Db(), "SMS_ACTIONS", "CFG_STR", id), config);
  ActionRecord back;
  DbError error;
  ASSERT_TRUE(LoadAction(Db(), id, &back, &error));
  EXPECT_EQ(back.config, config);
}

// One save of each kind with one value too long for its column.
struct TooLong {
  const char* kind;
  const char* count;
  std::function<SaveResult(DbConnection&, int*, DbError*)> save;
};

// At 101 characters, this exceeds what the name columns of users, send rules and tasks hold.
const std::string kLongName(101, 'N');

std::vector<TooLong> TooLongCases() {
  return {
      {"user name", "SELECT COUNT(*) AS N FROM SMS_USERS",
       [](DbConnection& db, int* id, DbError* error) {
         UserRecord user;
         user.name = kLongName;
         user.send_rules = Linked<SendRuleEntry>({kReservedRowId});
         return SaveUser(db, 0, user, id, error);
       }},
      {"user password", "SELECT COUNT(*) AS N FROM SMS_USERS",
       [](DbConnection& db, int* id, DbError* error) {
         UserRecord user;
         user.name = "password";
         user.password = std::string(51, 'p');
         return SaveUser(db, 0, user, id, error);
       }},
      {"send rule name", "SELECT COUNT(*) AS N FROM SMS_SEND_RULES",
       [](DbConnection& db, int* id, DbError* error) {
         return SaveSendRule(db, 0, SendRuleRecord{kLongName, "+7", true, {}}, id, error);
       }},
      {"receive rule body", "SELECT COUNT(*) AS N FROM SMS_RECV_RULES",
       [](DbConnection& db, int* id, DbError* error) {
         // Only the third text field, at 256 characters, is too long here; the name and prefix
         // fit.
         return SaveRecvRule(db, 0, RecvRuleRecord{"r", "+7", std::string(256, 'b'), true, {}},
                             id, error);
       }},
      {"action class", "SELECT COUNT(*) AS N FROM SMS_ACTIONS",
       [](DbConnection& db, int* id, DbError* error) {
         ActionRecord action;
         action.name = "a";
         // One extra character after the class ID is enough to exceed the class column.
         action.class_id = std::string(kClassId) + "X";
         return SaveAction(db, 0, action, id, error);
       }},
      {"task name", "SELECT COUNT(*) AS N FROM SMS_TASKS",
       [](DbConnection& db, int* id, DbError* error) {
         TaskRecord task;
         task.name = kLongName;
         return SaveTask(db, 0, task, id, error);
       }},
  };
}

TEST_P(BadInputTest, AValueTooLongForItsColumnGivesTheReportAndWritesNothing) {
  // Under PostgreSQL, every report box must start with eight uppercase hex digits and a newline.
  const std::regex number_line("^[0-9A-F]{8}\n");
  for (const TooLong& c : TooLongCases()) {
    SCOPED_TRACE(c.kind);
    const long long before = Count(c.count);
    int id = -1;
    DbError error;
    EXPECT_EQ(c.save(Db(), &id, &error), SaveResult::kFailed);
    // The out ID must stay at -1, because SaveResult::kFailed never fills it.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Count(c.count), before);
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS_RULES"), 0);
    const auto report = DatabaseErrorReport(error);
    ASSERT_FALSE(report.empty());
    EXPECT_FALSE(report[0].empty());
    // The provider error list and the number lines are checked only for PostgreSQL; the other
    // engine must still give a non-empty first box.
    if (GetParam() == DbEngine::PostgreSQL) {
      ASSERT_FALSE(error.provider_errors.empty());
      for (const std::string& box : report) EXPECT_TRUE(std::regex_search(box, number_line)) << box;
    }
  }
  // The connection is still fine for the next save.
  UserRecord user;
  user.name = "after";
  int id = 0;
  ExpectSaved(&SaveUser, user, &id);
}

// Every test here runs once for each engine in kBothEngines.
INSTANTIATE_TEST_SUITE_P(Engines, BadInputTest, kBothEngines, EngineName());

}  // namespace
