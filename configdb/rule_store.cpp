/*
 * Loads, saves and deletes send and receive rules through one set of helpers, each driven by a
 * RuleTable of statements. A save builds the values to write, trimmed or fixed for the reserved
 * row. Then, inside one RunSave transaction, it runs the clash test, writes the rule row, and
 * rewrites the rule's module, user and action link lists under the table's direction. A load reads
 * the row and then those three lists; a delete removes that direction's links before the rule row.
 */
#include "configdb/rule_store.h"

#include <array>
#include <optional>

#include "db/sql_query.h"
#include "configdb/action_store.h"
#include "configdb/link_lists.h"
#include "configdb/setup_statements.h"
#include "configdb/user_store.h"

namespace {

// The statements of one rule table.
struct RuleTable {
  std::string_view load_one;
  std::string_view clash_test;
  std::string_view insert;
  std::string_view read_new_id;
  std::string_view update;
  // Passed to every link statement, so send and receive rules with the same ID keep separate
  // links.
  RuleDirection direction;
  // The first three steps are the delete statements that the kRuleModules, kRuleUsers and
  // kRuleActions lists use, bound to this direction; the rule row is deleted last.
  std::array<DeleteStep, 4> delete_group;
};

constexpr RuleTable kSendRules = {
    setup_sql::R1, setup_sql::R2, setup_sql::R3, setup_sql::R4, setup_sql::R5,
    RuleDirection::kSend,
    {{{setup_sql::L3, true}, {setup_sql::L1, true}, {setup_sql::L5, true}, {setup_sql::R7}}}};

constexpr RuleTable kRecvRules = {
    setup_sql::R8, setup_sql::R9, setup_sql::R10, setup_sql::R11, setup_sql::R12,
    RuleDirection::kReceive,
    {{{setup_sql::L3, true}, {setup_sql::L1, true}, {setup_sql::L5, true}, {setup_sql::R14}}}};

// A rule's own columns as they are written; only receive rules have a body.
struct RuleValues {
  std::string name;
  std::string prefix;
  // Left empty for send rules, whose statements then get no :pBody binding.
  std::optional<std::string> body;
  bool enabled = true;
};

void BindConditions(SqlQuery& query, const RuleValues& values) {
  query.BindText(":pName", values.name).BindText(":pPrefix", values.prefix);
  // The clash test and the write are both bound here, so they compare and store identical
  // conditions.
  if (values.body) query.BindText(":pBody", *values.body);
}

// A receive rule's condition left empty is kept as one blank, never as an empty text.
std::string StoredCondition(std::string_view condition) {
  // An empty or all-blank condition becomes one blank: "" and "   " both yield " ", while " abc "
  // yields "abc".
  std::string trimmed = TrimBlanks(condition);
  return trimmed.empty() ? std::string(" ") : trimmed;
}

RuleValues SendRuleValues(int id, const SendRuleRecord& rule) {
  // The reserved rule's name and prefix are fixed; only its switch comes from the dialog.
  if (id == kReservedRowId) {
    return {std::string(kDefaultRuleName), std::string(kAnyText), std::nullopt, rule.enabled};
  }
  return {TrimBlanks(rule.name), TrimBlanks(rule.prefix), std::nullopt, rule.enabled};
}

RuleValues RecvRuleValues(int id, const RecvRuleRecord& rule) {
  // For the reserved receive rule, the prefix and body from the dialog are also replaced, by
  // kAnyText.
  if (id == kReservedRowId) {
    return {std::string(kDefaultRuleName), std::string(kAnyText), std::string(kAnyText),
            rule.enabled};
  }
  return {TrimBlanks(rule.name), StoredCondition(rule.prefix), StoredCondition(rule.body),
          rule.enabled};
}

bool LoadRuleLists(DbConnection& connection, int rule_id, RuleDirection direction,
                   RuleLists* lists, DbError* error) {
  return LoadRuleModules(connection, rule_id, direction, &lists->modules, error) &&
         LoadRuleUsers(connection, rule_id, direction, &lists->users, error) &&
         LoadRuleActions(connection, rule_id, direction, &lists->actions, error);
}

bool SaveRuleLists(DbConnection& connection, int rule_id, RuleDirection direction,
                   const RuleLists& lists, DbError* error) {
  const auto modules = IdsOf(lists.modules);
  const auto users = IdsOf(lists.users);
  const auto actions = IdsOf(lists.actions);
  // Each list is first emptied for this rule and direction, so an empty list in the dialog removes
  // all of its links.
  return SaveLinkList(connection, LinkList::kRuleModules, rule_id, direction, modules, error) &&
         SaveLinkList(connection, LinkList::kRuleUsers, rule_id, direction, users, error) &&
         SaveLinkList(connection, LinkList::kRuleActions, rule_id, direction, actions, error);
}

// Writes the rule's own row: an update of rule `id`, or an insert and the new rule's ID.
bool WriteRule(DbConnection& connection, const RuleTable& table, int id,
               const RuleValues& values, int* rule_id, DbError* error) {
  // An `id` of 0 selects the insert; any other value selects the update of that rule.
  SqlQuery write(connection, id != 0 ? table.update : table.insert);
  BindConditions(write, values);
  write.BindBool(":pEnabled", values.enabled);
  if (id != 0) write.BindInt(":pID", id);
  if (!write.Exec(error)) return false;
  if (id != 0) {
    *rule_id = id;
    return true;
  }
  // The new ID is looked up by the written name, so a new rule typed as "  Alarm " is inserted and
  // then found as "Alarm".
  return ReadNewRecordId(connection, table.read_new_id, values.name, rule_id, error);
}

SaveResult SaveRule(DbConnection& connection, const RuleTable& table, int id,
                    const RuleValues& values, const RuleLists& lists, int* saved_id,
                    DbError* error) {
  int rule_id = 0;
  // `rule_id` stays local, so `*saved_id` changes only on kSaved; a clash or a failure leaves the
  // caller's value alone.
  const SaveResult result = RunSave(
      connection,
      [&](bool* clashed, DbError* step_error) {
        SqlQuery clash(connection, table.clash_test);
        BindConditions(clash, values);
        // The order matters. The clash test runs before anything is written, and the lists need
        // `rule_id`, which for a new rule exists only after WriteRule.
        return PassesClashTest(clash, id, kRuleClashText, clashed, step_error) &&
               WriteRule(connection, table, id, values, &rule_id, step_error) &&
               SaveRuleLists(connection, rule_id, table.direction, lists, step_error);
      },
      error);
  if (result == SaveResult::kSaved) *saved_id = rule_id;
  return result;
}

// Runs the one-rule statement `query` for rule `id` and leaves it on the rule's row.
bool QueryRule(SqlQuery& query, int id, DbError* error) {
  query.BindInt(":pID", id);
  if (!query.Exec(error)) return false;
  // On success the query stays on the row, so the caller can read its columns.
  if (query.Next()) return true;
  *error = DbErrorFromText("The rule no longer exists.");
  return false;
}

std::string_view RulesOfOwner(RuleDirection direction, RuleOwner owner) {
  constexpr std::array<std::string_view, 3> kSend = {setup_sql::R15User, setup_sql::R15Module,
                                                     setup_sql::R15Action};
  constexpr std::array<std::string_view, 3> kRecv = {setup_sql::R16User, setup_sql::R16Module,
                                                     setup_sql::R16Action};
  // The owner's numeric value picks the statement: 0 the user one, 1 the module one, 2 the action
  // one.
  const auto index = static_cast<size_t>(owner);
  return direction == RuleDirection::kSend ? kSend[index] : kRecv[index];
}

bool DeleteRule(DbConnection& connection, const RuleTable& table, int id, DbError* error) {
  // The reserved check runs before any transaction is opened, so row kReservedRowId is refused
  // without touching the database.
  return RefuseReservedRow(id, error) &&
         DeleteInTransaction(connection, table.delete_group, id,
                             static_cast<int>(table.direction), error);
}

}  // namespace

bool LoadSendRules(DbConnection& connection, std::vector<SendRuleEntry>* rules, DbError* error) {
  SqlQuery query(connection, setup_sql::R6);
  // Every send rule, with the reserved row renamed by ReadSendRuleEntry.
  return ReadEntries(query, &ReadSendRuleEntry, rules, error);
}

bool LoadRecvRules(DbConnection& connection, std::vector<RecvRuleEntry>* rules, DbError* error) {
  SqlQuery query(connection, setup_sql::R13);
  return ReadEntries(query, &ReadRecvRuleEntry, rules, error);
}

bool LoadSendRulesOf(DbConnection& connection, RuleOwner owner, int owner_id,
                     std::vector<SendRuleEntry>* rules, DbError* error) {
  SqlQuery query(connection, RulesOfOwner(RuleDirection::kSend, owner));
  // The direction is bound as well as the owner, so only send links are followed.
  query.BindInt(":pID", owner_id).BindInt(":pDirection", static_cast<int>(RuleDirection::kSend));
  return ReadEntries(query, &ReadSendRuleEntry, rules, error);
}

bool LoadRecvRulesOf(DbConnection& connection, RuleOwner owner, int owner_id,
                     std::vector<RecvRuleEntry>* rules, DbError* error) {
  SqlQuery query(connection, RulesOfOwner(RuleDirection::kReceive, owner));
  query.BindInt(":pID", owner_id)
      .BindInt(":pDirection", static_cast<int>(RuleDirection::kReceive));
  return ReadEntries(query, &ReadRecvRuleEntry, rules, error);
}

bool LoadRuleModules(DbConnection& connection, int rule_id, RuleDirection direction,
                     std::vector<RuleModule>* modules, DbError* error) {
  SqlQuery query(connection, setup_sql::M11);
  query.BindInt(":pID", rule_id).BindInt(":pDirection", static_cast<int>(direction));
  // Sorted by ORDER_NUM, the position SaveLinkList wrote, so modules come back in the order the
  // dialog saved them.
  return ReadOrderedEntries(query, &ReadRuleModule, modules, error);
}

bool LoadSendRule(DbConnection& connection, int id, SendRuleRecord* rule, DbError* error) {
  SqlQuery query(connection, kSendRules.load_one);
  if (!QueryRule(query, id, error)) return false;
  // The reserved rule shows a fixed name and prefix, matching what SendRuleValues writes for it.
  const bool reserved = id == kReservedRowId;
  rule->name = reserved ? std::string(kDefaultRuleName) : query.TrimmedText("NAME");
  rule->prefix = reserved ? std::string(kAnyText) : query.TrimmedText("PREFIX");
  rule->enabled = query.Bool("ENABLED");
  return LoadRuleLists(connection, id, kSendRules.direction, &rule->lists, error);
}

bool LoadRecvRule(DbConnection& connection, int id, RecvRuleRecord* rule, DbError* error) {
  SqlQuery query(connection, kRecvRules.load_one);
  if (!QueryRule(query, id, error)) return false;
  rule->name = id == kReservedRowId ? std::string(kDefaultRuleName) : query.TrimmedText("NAME");
  // Unlike a send rule, the reserved receive rule's prefix and body are read as stored.
  rule->prefix = query.TrimmedText("PREFIX");
  rule->body = query.TrimmedText("BODY");
  rule->enabled = query.Bool("ENABLED");
  return LoadRuleLists(connection, id, kRecvRules.direction, &rule->lists, error);
}

SaveResult SaveSendRule(DbConnection& connection, int id, const SendRuleRecord& rule,
                        int* saved_id, DbError* error) {
  return SaveRule(connection, kSendRules, id, SendRuleValues(id, rule), rule.lists, saved_id,
                  error);
}

SaveResult SaveRecvRule(DbConnection& connection, int id, const RecvRuleRecord& rule,
                        int* saved_id, DbError* error) {
  return SaveRule(connection, kRecvRules, id, RecvRuleValues(id, rule), rule.lists, saved_id,
                  error);
}

bool DeleteSendRule(DbConnection& connection, int id, DbError* error) {
  // Deletes only the send-direction links of the rule, then the rule row.
  return DeleteRule(connection, kSendRules, id, error);
}

bool DeleteRecvRule(DbConnection& connection, int id, DbError* error) {
  return DeleteRule(connection, kRecvRules, id, error);
}
