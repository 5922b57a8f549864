// Users: how the note and the password are stored, the reserved user 1, the clash test,
// the rule lists, deletion and the rollback of a save that fails half way.
#include <gtest/gtest.h>

#include "configdb/rule_store.h"
#include "testsupport/config_test_database.h"
#include "testsupport/config_store_support.h"
#include "configdb/user_store.h"

namespace {

using Rows = std::vector<std::vector<int>>;

class UserStoreTest : public SetupDatabaseTest {
 protected:
  // Id 0 asks SaveUser for a new row; the new id comes back through id.
  int SaveNew(const UserRecord& user) {
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveUser(Db(), 0, user, &id, &error), SaveResult::kSaved)
        << DatabaseErrorText(error);
    return id;
  }

  UserRecord Load(int id) {
    UserRecord user;
    DbError error;
    EXPECT_TRUE(LoadUser(Db(), id, &user, &error)) << DatabaseErrorText(error);
    return user;
  }

  long long UserCount() { return Count("SELECT COUNT(*) AS N FROM SMS_USERS"); }
};

TEST_P(UserStoreTest, NoteIsStoredOnOneLineBehindABlankAndReadBackTrimmed) {
  struct Case {
    const char* note;
    const char* stored;
    const char* read;
  };
  // The note is trimmed, each inner line break becomes one blank ("\r\n" counts as one, "\n\r" as
  // two) and one blank goes in front; an empty note is stored as that blank alone.
  const Case cases[] = {
      {"", " ", ""},
      {"  Иван  ", " Иван", "Иван"},
      {"a\r\nb\rc\nd", " a b c d", "a b c d"},
      {"\r\nfirst\r\n\r\nsecond\n", " first  second", "first  second"},
      {"x\n\ry", " x  y", "x  y"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    UserRecord user;
    // Distinct names, since a taken name would make SaveNew clash.
    user.name = "user" + std::to_string(++n);
    user.note = c.note;
    const int id = SaveNew(user);
    EXPECT_EQ(StoredText(Db(), "SMS_USERS", "TITLE", id), c.stored);
    // Reading strips the blanks round the stored text.
    EXPECT_EQ(Load(id).note, c.read);
  }
}

TEST_P(UserStoreTest, PasswordIsStoredBehindAStarAndReadWithoutIt) {
  UserRecord user;
  user.name = "empty";
  const int empty = SaveNew(user);
  // An empty password is stored as the star alone and reads as empty.
  EXPECT_EQ(StoredText(Db(), "SMS_USERS", "PASSWORD", empty), "*");
  EXPECT_EQ(Load(empty).password, "");

  user.name = "new";
  user.password = "  пароль*1 ";
  const int fresh = SaveNew(user);
  // A new user's password is trimmed before the star goes in front; a star inside it is kept on
  // reading.
  EXPECT_EQ(StoredText(Db(), "SMS_USERS", "PASSWORD", fresh), "*пароль*1");

  // An existing user's password goes back exactly as the dialog holds it.
  UserRecord edited = Load(fresh);
  EXPECT_EQ(edited.password, "пароль*1");
  edited.password = " spaced ";
  int saved = 0;
  DbError error;
  ASSERT_EQ(SaveUser(Db(), fresh, edited, &saved, &error), SaveResult::kSaved);
  EXPECT_EQ(saved, fresh);
  // Here the blanks are kept both ways: only the front star is added and removed.
  EXPECT_EQ(StoredText(Db(), "SMS_USERS", "PASSWORD", fresh), "* spaced ");
  EXPECT_EQ(Load(fresh).password, " spaced ");
}

TEST_P(UserStoreTest, RightsBitZeroIsTheContactsPermissionAndNullReadsAsNone) {
  UserRecord user;
  user.name = "editor";
  user.may_edit_contacts = true;
  const int id = SaveNew(user);
  EXPECT_EQ(IntRows(Db(), "SELECT RIGHTS FROM SMS_USERS WHERE ID=:pID", {{":pID", id}},
                    {"RIGHTS"}),
            (Rows{{1}}));
  EXPECT_TRUE(Load(id).may_edit_contacts);

  ExecOrFail(Db(), "UPDATE SMS_USERS SET RIGHTS=NULL WHERE ID=:pID", {{":pID", id}});
  // A NULL RIGHTS reads as no permission.
  EXPECT_FALSE(Load(id).may_edit_contacts);
  ExecOrFail(Db(), "UPDATE SMS_USERS SET RIGHTS=2 WHERE ID=:pID", {{":pID", id}});
  // Bit 1 alone (2) grants nothing; 3 has bit 0 and does.
  EXPECT_FALSE(Load(id).may_edit_contacts);
  ExecOrFail(Db(), "UPDATE SMS_USERS SET RIGHTS=3 WHERE ID=:pID", {{":pID", id}});
  EXPECT_TRUE(Load(id).may_edit_contacts);
}

TEST_P(UserStoreTest, ATakenNameIsRefusedAndNothingIsWritten) {
  UserRecord user;
  user.name = "operator";
  const int id = SaveNew(user);
  const long long users = UserCount();

  UserRecord second;
  second.name = "  operator ";
  // A rule link on the refused user shows that a clash writes no links either.
  second.send_rules = Linked<SendRuleEntry>({kReservedRowId});
  int saved = -1;
  DbError error;
  // "  operator " clashes with "operator".
  EXPECT_EQ(SaveUser(Db(), 0, second, &saved, &error), SaveResult::kClash);
  // saved stays at -1 on a clash.
  EXPECT_EQ(saved, -1);
  EXPECT_EQ(DatabaseErrorReport(error), std::vector<std::string>{std::string(kUserClashText)});
  EXPECT_EQ(UserCount(), users);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS_RULES"), 0);

  // Renaming another user to the taken name clashes too; keeping one's own name does not.
  UserRecord admin = Load(kReservedRowId);
  user.name = admin.name;
  // Saving user id under the administrator's name clashes with user 1.
  EXPECT_EQ(SaveUser(Db(), id, user, &saved, &error), SaveResult::kClash);
  user.name = "operator";
  user.note = "changed";
  // Keeping its own name is no clash for the row being saved.
  EXPECT_EQ(SaveUser(Db(), id, user, &saved, &error), SaveResult::kSaved);
  EXPECT_EQ(Load(id).note, "changed");
}

TEST_P(UserStoreTest, UserOneKeepsItsNameAndCannotBeDeleted) {
  UserRecord admin = Load(kReservedRowId);
  EXPECT_EQ(admin.name, kAdministratorName);
  EXPECT_EQ(admin.password, kTestAdminPassword);
  admin.name = "renamed";
  admin.note = "Администратор";
  int saved = 0;
  DbError error;
  // The save succeeds but, as the reload shows, user 1's name stays; its note does change.
  ASSERT_EQ(SaveUser(Db(), kReservedRowId, admin, &saved, &error), SaveResult::kSaved)
      << DatabaseErrorText(error);
  const UserRecord reloaded = Load(kReservedRowId);
  EXPECT_EQ(reloaded.name, kAdministratorName);
  EXPECT_EQ(reloaded.note, "Администратор");

  // Deleting user 1 is refused with a message and the row stays.
  EXPECT_FALSE(DeleteUser(Db(), kReservedRowId, &error));
  EXPECT_FALSE(DatabaseErrorReport(error).empty());
  EXPECT_EQ(Load(kReservedRowId).name, kAdministratorName);
}

TEST_P(UserStoreTest, RuleListsAreSavedAndLoadedWithTheDefaultRuleCaption) {
  SendRuleRecord send;
  send.name = "Москва";
  send.prefix = "+7495";
  int send_rule = 0;
  DbError error;
  ASSERT_EQ(SaveSendRule(Db(), 0, send, &send_rule, &error), SaveResult::kSaved);

  UserRecord user;
  user.name = "clerk";
  // The reserved rule follows the new one, so ORDER_NUM counts 0, 1 in list order.
  user.send_rules = Linked<SendRuleEntry>({send_rule, kReservedRowId});
  user.recv_rules = Linked<RecvRuleEntry>({kReservedRowId});
  const int id = SaveNew(user);
  EXPECT_EQ(IntRows(Db(),
                    "SELECT RULE_ID, DIRECTION, ORDER_NUM FROM SMS_USERS_RULES"
                    " WHERE USER_ID=:pID ORDER BY DIRECTION, ORDER_NUM",
                    {{":pID", id}}, {"RULE_ID", "DIRECTION", "ORDER_NUM"}),
            (Rows{{send_rule, 0, 0}, {kReservedRowId, 0, 1}, {kReservedRowId, 1, 0}}));

  const UserRecord loaded = Load(id);
  ASSERT_EQ(loaded.send_rules.size(), 2u);
  ASSERT_EQ(loaded.recv_rules.size(), 1u);
  for (const SendRuleEntry& rule : loaded.send_rules) {
    // The reserved rule reads with kDefaultRuleName as its caption, in both lists.
    EXPECT_EQ(rule.name, rule.id == kReservedRowId ? kDefaultRuleName : "Москва");
  }
  EXPECT_EQ(loaded.recv_rules[0].name, kDefaultRuleName);

  std::vector<UserEntry> users;
  ASSERT_TRUE(LoadUsers(Db(), &users, &error));
  // User 1 and the clerk.
  EXPECT_EQ(users.size(), 2u);
}

TEST_P(UserStoreTest, DeletingAUserRemovesItsLinksOfBothDirectionsThenTheRow) {
  UserRecord user;
  user.name = "leaving";
  user.send_rules = Linked<SendRuleEntry>({kReservedRowId});
  user.recv_rules = Linked<RecvRuleEntry>({kReservedRowId});
  const int leaving = SaveNew(user);
  user.name = "staying";
  const int staying = SaveNew(user);

  DbError error;
  ASSERT_TRUE(DeleteUser(Db(), leaving, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(StoredText(Db(), "SMS_USERS", "NAME", leaving), "<none>");
  // Only the staying user's two links, one per direction, remain.
  EXPECT_EQ(IntRows(Db(), "SELECT USER_ID FROM SMS_USERS_RULES ORDER BY USER_ID", {},
                    {"USER_ID"}),
            (Rows{{staying}, {staying}}));
}

TEST_P(UserStoreTest, ASaveFailingAfterItsRowIsWrittenLeavesNothingBehind) {
  UserRecord user;
  user.name = "kept";
  user.note = "before";
  const int kept = SaveNew(user);
  const long long users = UserCount();
  // From here on the receive-rule link, the last statement of a save, fails.
  ExecOrFail(Db(), "DROP TABLE SMS_USERS_RULES");
  // The CHECK lets send links (DIRECTION 0) in and rejects every receive link, so each save below
  // fails on its last statement.
  ExecOrFail(Db(), "CREATE TABLE SMS_USERS_RULES (RULE_ID INTEGER NOT NULL,"
                   " USER_ID INTEGER NOT NULL, DIRECTION INTEGER NOT NULL CHECK (DIRECTION = 0),"
                   " ORDER_NUM INTEGER NOT NULL)");
  user.send_rules = Linked<SendRuleEntry>({kReservedRowId});
  user.recv_rules = Linked<RecvRuleEntry>({kReservedRowId});

  user.name = "kept renamed";
  user.note = "after";
  int saved = -1;
  DbError error;
  EXPECT_EQ(SaveUser(Db(), kept, user, &saved, &error), SaveResult::kFailed);
  // The failure carries the provider's errors.
  EXPECT_FALSE(error.provider_errors.empty());
  EXPECT_EQ(StoredText(Db(), "SMS_USERS", "NAME", kept), "kept");
  // Name and note are as before the failed save, so its row update was rolled back.
  EXPECT_EQ(StoredText(Db(), "SMS_USERS", "TITLE", kept), " before");

  user.name = "new";
  EXPECT_EQ(SaveUser(Db(), 0, user, &saved, &error), SaveResult::kFailed);
  // A failed new save leaves saved at -1.
  EXPECT_EQ(saved, -1);
  EXPECT_EQ(UserCount(), users);
  // Neither the new row nor the send link written before the failure is left.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS_RULES"), 0);
}

// Each test runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, UserStoreTest, kBothEngines, EngineName());

}  // namespace
