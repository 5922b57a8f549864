// Embedded lists are stored as link rows: saving one rewrites only its owner's links of its
// direction, in list order, with the 0-based position where the table keeps one.
#include <gtest/gtest.h>

#include <string>

#include "configdb/link_lists.h"
#include "testsupport/config_test_database.h"
#include "testsupport/config_store_support.h"

namespace {

// Where each list lives, to seed and read its rows past SaveLinkList.
struct ListTable {
  // The LinkList value handed to SaveLinkList; the other fields describe the same rows so the test
  // can seed and read them with plain SQL.
  LinkList list;
  const char* table;
  const char* owner_column;
  const char* entry_column;
  // When true the table has a DIRECTION column, which Seed fills and Links filters on; when false
  // the owner has one set of links whatever direction is saved.
  bool directed;
  // When true the table has an ORDER_NUM column; Seed writes 7 there and Links reads it back,
  // otherwise Links reads a literal 0.
  bool ordered;
};

// A link table can appear twice, once seen from each side: SMS_USERS_RULES is kRuleUsers when
// keyed by RULE_ID and kUserRules when keyed by USER_ID. kTaskActions is the only entry without a
// direction. The second test picks kUserRules by its index 3.
constexpr ListTable kLists[] = {
    {LinkList::kRuleUsers, "SMS_USERS_RULES", "RULE_ID", "USER_ID", true, true},
    {LinkList::kRuleModules, "SMS_MODULES_RULES", "RULE_ID", "MODULE_ID", true, true},
    {LinkList::kRuleActions, "SMS_ACTIONS_RULES", "RULE_ID", "ACTION_ID", true, false},
    {LinkList::kUserRules, "SMS_USERS_RULES", "USER_ID", "RULE_ID", true, true},
    {LinkList::kModuleRules, "SMS_MODULES_RULES", "MODULE_ID", "RULE_ID", true, true},
    {LinkList::kActionRules, "SMS_ACTIONS_RULES", "ACTION_ID", "RULE_ID", true, false},
    {LinkList::kTaskActions, "SMS_ACTIONS_TASKS", "TASK_ID", "ACTION_ID", false, false},
};

// The other owner's rows must come through a save of kOwner's list unchanged.
constexpr int kOwner = 5;
constexpr int kOtherOwner = 6;

class LinkListsTest : public SetupDatabaseTest {
 protected:
  // Inserts one link row of `list` as another writer would have left it.
  void Seed(const ListTable& list, int owner, int entry, int direction) {
    std::string columns = std::string(list.owner_column) + "," + list.entry_column;
    std::string values = ":pOwner,:pEntry";
    // The comma operator lets one condition append both the column and its placeholder.
    if (list.directed) columns += ",DIRECTION", values += ",:pDirection";
    // Seeded rows get order 7. A save of three entries writes only 0 to 2, so a 7 read back proves
    // the row was never rewritten.
    if (list.ordered) columns += ",ORDER_NUM", values += ",7";
    IntBindings bindings = {{":pOwner", owner}, {":pEntry", entry}};
    // The direction argument is not bound for undirected tables, so it has no effect there.
    if (list.directed) bindings.emplace_back(":pDirection", direction);
    ExecOrFail(Db(), "INSERT INTO " + std::string(list.table) + " (" + columns + ") VALUES (" +
                         values + ")",
               bindings);
  }

  // The rows of `owner` (in `direction` for directed lists) as {entry, order}, by entry.
  std::vector<std::vector<int>> Links(const ListTable& list, int owner, int direction) {
    // Unordered tables select a constant 0 as O, so every table yields rows of the same two-column
    // shape and shares one set of expected values.
    std::string sql = "SELECT " + std::string(list.entry_column) + " AS E, " +
                      (list.ordered ? "ORDER_NUM" : "0") + " AS O FROM " + list.table +
                      " WHERE " + list.owner_column + "=:pOwner";
    IntBindings bindings = {{":pOwner", owner}};
    if (list.directed) {
      sql += " AND DIRECTION=:pDirection";
      bindings.emplace_back(":pDirection", direction);
    }
    // Rows are sorted by entry, not by order number. In {{10, 1}, {20, 2}, {30, 0}}, the second
    // value gives each entry's position in the saved list.
    return IntRows(Db(), sql + " ORDER BY E", bindings, {"E", "O"});
  }

  void Save(const ListTable& list, int owner, RuleDirection direction,
            const std::vector<int>& entries) {
    DbError error;
    // ASSERT_TRUE inside this helper returns only from the helper, so the calling test still runs
    // its own expectations after a failed save.
    ASSERT_TRUE(SaveLinkList(Db(), list.list, owner, direction, entries, &error))
        << list.table << ": " << DatabaseErrorText(error);
  }
};

using Rows = std::vector<std::vector<int>>;

TEST_P(LinkListsTest, RewritesOnlyTheOwnersLinksOfOneDirectionInListOrder) {
  for (const ListTable& list : kLists) {
    SCOPED_TRACE(list.table + std::string(" by ") + list.owner_column);
    // Two kLists entries share each directed table, so rows from an earlier pass must be cleared
    // before seeding.
    ExecOrFail(Db(), "DELETE FROM " + std::string(list.table));
    Seed(list, kOwner, 90, 0);
    Seed(list, kOtherOwner, 92, 0);
    if (list.directed) Seed(list, kOwner, 91, 1);

    // RuleDirection::kSend is read back as DIRECTION 0. Seeded entry 90 must vanish, and 30, 10,
    // 20 must get positions 0, 1, 2.
    Save(list, kOwner, RuleDirection::kSend, {30, 10, 20});

    if (list.ordered) {
      EXPECT_EQ(Links(list, kOwner, 0), (Rows{{10, 1}, {20, 2}, {30, 0}}));
    } else {
      EXPECT_EQ(Links(list, kOwner, 0), (Rows{{10, 0}, {20, 0}, {30, 0}}));
    }
    // Rows the save must not touch keep the 7 that Seed wrote, or the 0 that Links selects for
    // unordered tables.
    const int seeded_order = list.ordered ? 7 : 0;
    EXPECT_EQ(Links(list, kOtherOwner, 0), (Rows{{92, seeded_order}}));
    if (list.directed) {
      EXPECT_EQ(Links(list, kOwner, 1), (Rows{{91, seeded_order}}));
    }
  }
}

TEST_P(LinkListsTest, ReceiveDirectionAndEmptyListsAreRewrittenToo) {
  // kLists[3] is kUserRules: SMS_USERS_RULES keyed by USER_ID, directed and ordered.
  const ListTable& user_rules = kLists[3];
  Seed(user_rules, kOwner, 90, 0);
  Seed(user_rules, kOwner, 91, 1);

  // kReceive maps to DIRECTION 1. Seeded 91 is replaced; 44 gets position 0 and 33 gets position
  // 1.
  Save(user_rules, kOwner, RuleDirection::kReceive, {44, 33});
  EXPECT_EQ(Links(user_rules, kOwner, 1), (Rows{{33, 1}, {44, 0}}));

  // Saving an empty list deletes every link of that owner in that direction. The direction 0 row
  // with its seeded 7 stays.
  Save(user_rules, kOwner, RuleDirection::kReceive, {});
  EXPECT_TRUE(Links(user_rules, kOwner, 1).empty());
  EXPECT_EQ(Links(user_rules, kOwner, 0), (Rows{{90, 7}}));
}

TEST_P(LinkListsTest, AFailingInsertReportsTheDatabaseError) {
  // With the action link rows refused, a one-entry task-action save must fail and fill both the
  // report and the provider errors.
  RefuseActionLinks(Db());
  DbError error;
  EXPECT_FALSE(SaveLinkList(Db(), LinkList::kTaskActions, kOwner, RuleDirection::kSend,
                            std::vector<int>{1}, &error));
  EXPECT_FALSE(DatabaseErrorReport(error).empty());
  EXPECT_FALSE(error.provider_errors.empty());
}

// Each test runs once for every parameter in kBothEngines, and EngineName() names each instance.
INSTANTIATE_TEST_SUITE_P(Engines, LinkListsTest, kBothEngines, EngineName());

}  // namespace
