/*
 * Stores configured actions. The three list loaders run one statement each and read rows with
 * ReadNamedEntry. LoadAction reads the row and then the send and receive rule lists that point at
 * it. SaveAction does the name clash test, the row write and both rule link lists inside one
 * RunSave. DeleteAction refuses the reserved row and otherwise runs kDeleteGroup in one
 * transaction.
 */
#include "configdb/action_store.h"

#include <array>

#include "db/sql_query.h"
#include "configdb/link_lists.h"
#include "configdb/rule_store.h"
#include "configdb/setup_statements.h"

namespace {

// The three statements DeleteInTransaction runs, in this order, for the one action ID it is given.
constexpr std::array<DeleteStep, 3> kDeleteGroup = {
    {{setup_sql::L13}, {setup_sql::L14}, {setup_sql::A5}}};

bool WriteAction(DbConnection& connection, int id, std::string_view name,
                 const ActionRecord& action, int* action_id, DbError* error) {
  // A nonzero id rewrites that row with A4 and binds :pID; zero inserts with A3, which takes no
  // ID.
  SqlQuery write(connection, id != 0 ? setup_sql::A4 : setup_sql::A3);
  write.BindText(":pName", name)
      .BindText(":pCLSIDStr", action.class_id)
      .BindMemo(":pCfgStr", action.config)
      .BindBool(":pEnabled", action.enabled)
      .BindInt(":pExecTime", action.exec_time);
  if (id != 0) write.BindInt(":pID", id);
  if (!write.Exec(error)) return false;
  if (id != 0) {
    *action_id = id;
    return true;
  }
  // An inserted row's ID is found by its name through A2, the same statement the clash test uses,
  // so `name` must be the trimmed name that was written.
  return ReadNewRecordId(connection, setup_sql::A2, name, action_id, error);
}

bool SaveActionRules(DbConnection& connection, int action_id, const ActionRecord& action,
                     DbError* error) {
  // The send list is written before the receive list, and && stops at the first failure, so
  // `error` holds the reason from the first step that failed.
  const auto send = IdsOf(action.send_rules);
  const auto recv = IdsOf(action.recv_rules);
  return SaveLinkList(connection, LinkList::kActionRules, action_id, RuleDirection::kSend, send,
                      error) &&
         SaveLinkList(connection, LinkList::kActionRules, action_id, RuleDirection::kReceive,
                      recv, error);
}

}  // namespace

bool LoadActions(DbConnection& connection, std::vector<ActionEntry>* actions, DbError* error) {
  SqlQuery query(connection, setup_sql::A6);
  return ReadEntries(query, &ReadNamedEntry, actions, error);
}

bool LoadRuleActions(DbConnection& connection, int rule_id, RuleDirection direction,
                     std::vector<ActionEntry>* actions, DbError* error) {
  SqlQuery query(connection, setup_sql::A7);
  query.BindInt(":pID", rule_id).BindInt(":pDirection", static_cast<int>(direction));
  return ReadEntries(query, &ReadNamedEntry, actions, error);
}

bool LoadTaskActions(DbConnection& connection, int task_id, std::vector<ActionEntry>* actions,
                     DbError* error) {
  SqlQuery query(connection, setup_sql::A8);
  query.BindInt(":pID", task_id);
  return ReadEntries(query, &ReadNamedEntry, actions, error);
}

bool LoadAction(DbConnection& connection, int id, ActionRecord* action, DbError* error) {
  SqlQuery query(connection, setup_sql::A1);
  query.BindInt(":pID", id);
  if (!query.Exec(error)) return false;
  // An ID with no row is reported as an error rather than as an empty record, so callers cannot
  // mistake a deleted action for a blank one.
  if (!query.Next()) {
    *error = DbErrorFromText("The action no longer exists.");
    return false;
  }
  action->name = query.TrimmedText("NAME");
  action->class_id = query.TrimmedText("CLASS_ID_STR");
  action->config = query.TrimmedText("CFG_STR");
  action->enabled = query.Bool("ENABLED");
  action->exec_time = query.Int("EXEC_TIME");
  return LoadSendRulesOf(connection, RuleOwner::kAction, id, &action->send_rules, error) &&
         LoadRecvRulesOf(connection, RuleOwner::kAction, id, &action->recv_rules, error);
}

SaveResult SaveAction(DbConnection& connection, int id, const ActionRecord& action,
                      int* saved_id, DbError* error) {
  // The name is trimmed once, so the clash test, the write and the ID lookup all see the same
  // text.
  const std::string name = TrimBlanks(action.name);
  int action_id = 0;
  const SaveResult result = RunSave(
      connection,
      [&](bool* clashed, DbError* step_error) {
        SqlQuery clash(connection, setup_sql::A2);
        clash.BindText(":pName", name);
        return PassesClashTest(clash, id, kActionClashText, clashed, step_error) &&
               WriteAction(connection, id, name, action, &action_id, step_error) &&
               SaveActionRules(connection, action_id, action, step_error);
      },
      error);
  // `action_id` is filled inside the lambda, but it reaches the caller only when the whole save
  // succeeded.
  if (result == SaveResult::kSaved) *saved_id = action_id;
  return result;
}

bool DeleteAction(DbConnection& connection, int id, DbError* error) {
  // The reserved row is refused before any transaction opens.
  return RefuseReservedRow(id, error) &&
         DeleteInTransaction(connection, kDeleteGroup, id, 0, error);
}
