// Send and receive rules: their lists and module order, the default rule 1, the clash tests
// on name and conditions, the deletion groups of one direction, and rollback.
#include <gtest/gtest.h>

#include <algorithm>

#include "configdb/action_store.h"
#include "configdb/link_lists.h"
#include "configdb/rule_store.h"
#include "testsupport/config_test_database.h"
#include "testsupport/config_store_support.h"

namespace {

using Rows = std::vector<std::vector<int>>;

// Device IDs for AddDeviceWithModules; the device name read back is "Device 20".
constexpr int kDeviceA = 20;
constexpr int kDeviceB = 21;

class RuleStoreTest : public SetupDatabaseTest {
 protected:
  // ID 0 asks for a new rule, and the new ID comes back through the out parameter.
  int NewSendRule(std::string name, std::string prefix, RuleLists lists = {}) {
    SendRuleRecord rule{std::move(name), std::move(prefix), true, std::move(lists)};
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveSendRule(Db(), 0, rule, &id, &error), SaveResult::kSaved)
        << DatabaseErrorText(error);
    return id;
  }

  int NewRecvRule(std::string name, std::string prefix, std::string body, RuleLists lists = {}) {
    RecvRuleRecord rule{std::move(name), std::move(prefix), std::move(body), true,
                        std::move(lists)};
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveRecvRule(Db(), 0, rule, &id, &error), SaveResult::kSaved)
        << DatabaseErrorText(error);
    return id;
  }

  int NewAction(std::string name) {
    ActionRecord action;
    action.name = std::move(name);
    action.class_id = "{00000000-0000-0000-0000-000000000001}";
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveAction(Db(), 0, action, &id, &error), SaveResult::kSaved)
        << DatabaseErrorText(error);
    return id;
  }

  // {MODULE_ID, ORDER_NUM} of the module links of `rule` in `direction`, by MODULE_ID.
  Rows ModuleLinks(int rule, int direction) {
    return IntRows(Db(),
                   "SELECT MODULE_ID, ORDER_NUM FROM SMS_MODULES_RULES"
                   " WHERE RULE_ID=:pID AND DIRECTION=:pDirection ORDER BY MODULE_ID",
                   {{":pID", rule}, {":pDirection", direction}}, {"MODULE_ID", "ORDER_NUM"});
  }

  // Counts the rule's links in `direction` in the named table.
  long long Links(std::string_view table, int rule, int direction) {
    return static_cast<long long>(
        IntRows(Db(),
                "SELECT RULE_ID FROM " + std::string(table) +
                    " WHERE RULE_ID=:pID AND DIRECTION=:pDirection",
                {{":pID", rule}, {":pDirection", direction}}, {"RULE_ID"})
            .size());
  }
};

std::vector<int> ModuleIds(const std::vector<RuleModule>& modules) { return IdsOf(modules); }

TEST_P(RuleStoreTest, SendRuleKeepsItsModulesInListOrderWithItsUsersAndActions) {
  const auto modules = AddDeviceWithModules(Db(), kDeviceA, 3);
  const int action = NewAction("Журнал");
  RuleLists lists;
  // Positions give modules[2] order 0, modules[0] order 1 and modules[1] order 2.
  lists.modules = Linked<RuleModule>({modules[2], modules[0], modules[1]});
  lists.users = Linked<UserEntry>({kReservedRowId});
  lists.actions = Linked<ActionEntry>({action});
  // Name and prefix are saved trimmed.
  const int id = NewSendRule("  Москва ", " +7495 ", lists);

  EXPECT_EQ(StoredText(Db(), "SMS_SEND_RULES", "NAME", id), "Москва");
  EXPECT_EQ(StoredText(Db(), "SMS_SEND_RULES", "PREFIX", id), "+7495");
  EXPECT_EQ(ModuleLinks(id, 0), (Rows{{modules[0], 1}, {modules[1], 2}, {modules[2], 0}}));

  SendRuleRecord loaded;
  DbError error;
  ASSERT_TRUE(LoadSendRule(Db(), id, &loaded, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(loaded.name, "Москва");
  // Loading returns the modules in list order, each with its own name and its device's name.
  EXPECT_EQ(ModuleIds(loaded.lists.modules),
            (std::vector<int>{modules[2], modules[0], modules[1]}));
  EXPECT_EQ(loaded.lists.modules[0].name, "Модуль 3");
  EXPECT_EQ(loaded.lists.modules[0].device_name, "Device 20");
  EXPECT_EQ(IdsOf(loaded.lists.users), std::vector<int>{kReservedRowId});
  ASSERT_EQ(loaded.lists.actions.size(), 1u);
  EXPECT_EQ(loaded.lists.actions[0].name, "Журнал");

  // The module sees the rule from its side.
  std::vector<SendRuleEntry> of_module;
  // The same link row is read back keyed by the module.
  ASSERT_TRUE(LoadSendRulesOf(Db(), RuleOwner::kModule, modules[0], &of_module, &error));
  EXPECT_EQ(IdsOf(of_module), std::vector<int>{id});
}

TEST_P(RuleStoreTest, DefaultRuleOrderNumbersWithGapsAreRenumberedOnTheNextSave) {
  const auto first = AddDeviceWithModules(Db(), kDeviceA, 3);
  const auto second = AddDeviceWithModules(Db(), kDeviceB, 2);
  // Device A's modules join rule 1 in direction 0, then device B's, then device A's in direction
  // 1. Each batch starts from the count already in that direction: 0 for A, 3 for B, 0 again for A
  // in direction 1.
  AddModulesToDefaultRule(Db(), kDeviceA, 0);
  AddModulesToDefaultRule(Db(), kDeviceB, 0);
  AddModulesToDefaultRule(Db(), kDeviceA, 1);
  // Each module enters at (modules already in the rule) + its own ID.
  EXPECT_EQ(ModuleLinks(kReservedRowId, 0),
            (Rows{{first[0], first[0]}, {first[1], first[1]}, {first[2], first[2]},
                  {second[0], 3 + second[0]}, {second[1], 3 + second[1]}}));

  SendRuleRecord rule;
  DbError error;
  ASSERT_TRUE(LoadSendRule(Db(), kReservedRowId, &rule, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(ModuleIds(rule.lists.modules),
            (std::vector<int>{first[0], first[1], first[2], second[0], second[1]}));
  // After the swap the list is second[1], first[1], first[2], second[0], first[0], so the save
  // writes orders 0 to 4 in that order.
  std::swap(rule.lists.modules[0], rule.lists.modules[4]);
  int saved = 0;
  ASSERT_EQ(SaveSendRule(Db(), kReservedRowId, rule, &saved, &error), SaveResult::kSaved)
      << DatabaseErrorText(error);

  EXPECT_EQ(ModuleLinks(kReservedRowId, 0),
            (Rows{{first[0], 4}, {first[1], 1}, {first[2], 2}, {second[0], 3}, {second[1], 0}}));
  // The save rewrote only direction 0, so the direction 1 numbers with their gaps remain.
  EXPECT_EQ(ModuleLinks(kReservedRowId, 1),
            (Rows{{first[0], first[0]}, {first[1], first[1]}, {first[2], first[2]}}));
}

TEST_P(RuleStoreTest, RuleOneIsTheDefaultRuleWhateverItsDialogHolds) {
  DbError error;
  SendRuleRecord send;
  ASSERT_TRUE(LoadSendRule(Db(), kReservedRowId, &send, &error));
  EXPECT_EQ(send.name, kDefaultRuleName);
  EXPECT_EQ(send.prefix, kAnyText);
  // Name and prefix edits to rule 1 are discarded on save, but the switch is kept.
  send.name = "Renamed";
  send.prefix = "+1";
  send.enabled = false;
  int saved = 0;
  ASSERT_EQ(SaveSendRule(Db(), kReservedRowId, send, &saved, &error), SaveResult::kSaved);
  EXPECT_EQ(StoredText(Db(), "SMS_SEND_RULES", "NAME", kReservedRowId), kDefaultRuleName);
  EXPECT_EQ(StoredText(Db(), "SMS_SEND_RULES", "PREFIX", kReservedRowId), kAnyText);
  ASSERT_TRUE(LoadSendRule(Db(), kReservedRowId, &send, &error));
  EXPECT_FALSE(send.enabled);

  RecvRuleRecord recv;
  ASSERT_TRUE(LoadRecvRule(Db(), kReservedRowId, &recv, &error));
  EXPECT_EQ(recv.name, kDefaultRuleName);
  // For the receive rule, the body also falls back to kAnyText.
  recv = {"Renamed", "+1", "WORD", true, {}};
  ASSERT_EQ(SaveRecvRule(Db(), kReservedRowId, recv, &saved, &error), SaveResult::kSaved);
  ASSERT_TRUE(LoadRecvRule(Db(), kReservedRowId, &recv, &error));
  EXPECT_EQ(recv.name, kDefaultRuleName);
  EXPECT_EQ(recv.prefix, kAnyText);
  EXPECT_EQ(recv.body, kAnyText);

  std::vector<SendRuleEntry> send_rules;
  std::vector<RecvRuleEntry> recv_rules;
  ASSERT_TRUE(LoadSendRules(Db(), &send_rules, &error));
  ASSERT_TRUE(LoadRecvRules(Db(), &recv_rules, &error));
  // A fresh database holds only rule 1 in each direction.
  ASSERT_EQ(send_rules.size(), 1u);
  ASSERT_EQ(recv_rules.size(), 1u);
  EXPECT_EQ(send_rules[0].name, kDefaultRuleName);
  EXPECT_EQ(recv_rules[0].name, kDefaultRuleName);

  // Deleting rule 1 is refused, and its rows stay.
  EXPECT_FALSE(DeleteSendRule(Db(), kReservedRowId, &error));
  EXPECT_FALSE(DeleteRecvRule(Db(), kReservedRowId, &error));
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_SEND_RULES WHERE ID=1"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_RECV_RULES WHERE ID=1"), 1);
}

TEST_P(RuleStoreTest, SendRulesMayShareNeitherNameNorPrefix) {
  const int alpha = NewSendRule("Alpha", "+7");
  NewSendRule("Beta", "+8");
  struct Case {
    int id;
    const char* name;
    const char* prefix;
    SaveResult expected;
  };
  // Names and prefixes are compared after trimming. "+71" does not clash with "+7", so prefixes
  // must match exactly. Gamma's "+7" is free only because Alpha moved to "+71" in the case before.
  const Case cases[] = {
      {0, " Alpha ", "+9", SaveResult::kClash},
      {0, "Gamma", " +8 ", SaveResult::kClash},
      // The rule's own row comes back by its name: Beta's prefix must still be found.
      {alpha, "Alpha", "+8", SaveResult::kClash},
      {alpha, "Alpha", "+7", SaveResult::kSaved},
      {alpha, "Alpha", "+71", SaveResult::kSaved},
      {0, "Gamma", "+7", SaveResult::kSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.prefix);
    const long long rules = Count("SELECT COUNT(*) AS N FROM SMS_SEND_RULES");
    const long long links = Count("SELECT COUNT(*) AS N FROM SMS_USERS_RULES");
    const std::string alpha_prefix = StoredText(Db(), "SMS_SEND_RULES", "PREFIX", alpha);
    SendRuleRecord rule{c.name, c.prefix, true, {}};
    // A user link is included, so a clash that wrote any links would change the count checked
    // below.
    rule.lists.users = Linked<UserEntry>({kReservedRowId});
    int saved = -1;
    DbError error;
    EXPECT_EQ(SaveSendRule(Db(), c.id, rule, &saved, &error), c.expected);
    if (c.expected == SaveResult::kClash) {
      EXPECT_EQ(DatabaseErrorReport(error), std::vector<std::string>{std::string(kRuleClashText)});
      EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_SEND_RULES"), rules);
      EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS_RULES"), links);
      EXPECT_EQ(StoredText(Db(), "SMS_SEND_RULES", "PREFIX", alpha), alpha_prefix);
    }
  }
  EXPECT_EQ(StoredText(Db(), "SMS_SEND_RULES", "PREFIX", alpha), "+71");
}

TEST_P(RuleStoreTest, ReceiveRulesClashOnNameOrOnPrefixAndBodyTogether) {
  NewRecvRule("Alpha", "+7", "STOP");
  struct Case {
    const char* name;
    const char* prefix;
    const char* body;
    SaveResult expected;
  };
  // A receive rule clashes on its name, or on prefix and body together. "Blank" is stored as ' '
  // and ' ', and "Blank again" trims to the same pair.
  const Case cases[] = {
      {"Other body", "+7", "START", SaveResult::kSaved},
      {"Other prefix", "+8", "STOP", SaveResult::kSaved},
      {"Same conditions", " +7 ", " STOP ", SaveResult::kClash},
      {" Alpha ", "+9", "X", SaveResult::kClash},
      {"Blank", "", "  ", SaveResult::kSaved},
      {"Blank again", " ", "", SaveResult::kClash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecvRuleRecord rule{c.name, c.prefix, c.body, true, {}};
    int saved = 0;
    DbError error;
    EXPECT_EQ(SaveRecvRule(Db(), 0, rule, &saved, &error), c.expected);
  }
  // Rule 1 plus Alpha, "Other body", "Other prefix" and "Blank" make 5.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_RECV_RULES"), 5);
  // An empty condition is kept as one blank and reads back empty.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_RECV_RULES WHERE PREFIX=' ' AND BODY=' '"), 1);
  std::vector<RecvRuleEntry> rules;
  DbError error;
  ASSERT_TRUE(LoadRecvRules(Db(), &rules, &error));
  const auto blank = std::find_if(rules.begin(), rules.end(),
                                  [](const RecvRuleEntry& rule) { return rule.name == "Blank"; });
  ASSERT_NE(blank, rules.end());
  // Both blank conditions read back empty.
  EXPECT_EQ(blank->prefix + blank->body, "");
}

TEST_P(RuleStoreTest, DeletingARuleRemovesOnlyTheLinksOfItsDirection) {
  const auto modules = AddDeviceWithModules(Db(), kDeviceA, 1);
  const int action = NewAction("Act");
  RuleLists lists;
  lists.modules = Linked<RuleModule>({modules[0]});
  lists.users = Linked<UserEntry>({kReservedRowId});
  lists.actions = Linked<ActionEntry>({action});
  const int send = NewSendRule("Send", "+7", lists);
  const int recv = NewRecvRule("Recv", "+7", "*", lists);
  ASSERT_EQ(send, recv);  // both tables number on from 1: the links differ by direction only
  constexpr const char* kTables[] = {"SMS_MODULES_RULES", "SMS_USERS_RULES",
                                     "SMS_ACTIONS_RULES"};

  DbError error;
  ASSERT_TRUE(DeleteSendRule(Db(), send, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(StoredText(Db(), "SMS_SEND_RULES", "NAME", send), "<none>");
  for (const char* table : kTables) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Links(table, send, 0), 0);
    EXPECT_EQ(Links(table, recv, 1), 1);
  }

  ASSERT_TRUE(DeleteRecvRule(Db(), recv, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(StoredText(Db(), "SMS_RECV_RULES", "NAME", recv), "<none>");
  for (const char* table : kTables) EXPECT_EQ(Links(table, recv, 1), 0) << table;
  // Deleting a rule removes its links but not the linked action.
  EXPECT_EQ(StoredText(Db(), "SMS_ACTIONS", "NAME", action), "Act");
}

TEST_P(RuleStoreTest, ASaveWhoseActionLinksFailLeavesNothingBehind) {
  const auto modules = AddDeviceWithModules(Db(), kDeviceA, 2);
  const int existing = NewSendRule("Existing", "+7");
  // Action links now fail. Each save below writes the rule row and its module and user links
  // first, so each must undo them.
  RefuseActionLinks(Db());
  RuleLists lists;
  lists.modules = Linked<RuleModule>({modules[0], modules[1]});
  lists.users = Linked<UserEntry>({kReservedRowId});
  lists.actions = Linked<ActionEntry>({5});

  int saved = -1;
  DbError error;
  SendRuleRecord send{"New", "+8", true, lists};
  EXPECT_EQ(SaveSendRule(Db(), 0, send, &saved, &error), SaveResult::kFailed);
  EXPECT_FALSE(error.provider_errors.empty());
  send.name = "Existing renamed";
  EXPECT_EQ(SaveSendRule(Db(), existing, send, &saved, &error), SaveResult::kFailed);
  RecvRuleRecord recv{"New", "+8", "*", true, lists};
  EXPECT_EQ(SaveRecvRule(Db(), 0, recv, &saved, &error), SaveResult::kFailed);
  // No save reports an ID when it fails.
  EXPECT_EQ(saved, -1);

  // Only rule 1 and "Existing" remain as send rules, and only rule 1 as a receive rule. "Existing"
  // keeps its name, and no module or user links survive.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_SEND_RULES"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_RECV_RULES"), 1);
  EXPECT_EQ(StoredText(Db(), "SMS_SEND_RULES", "NAME", existing), "Existing");
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_MODULES_RULES"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS_RULES"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RuleStoreTest, kBothEngines, EngineName());

}  // namespace
