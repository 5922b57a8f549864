// Configured actions: the page list, the action lists embedded in rule and task dialogs,
// and loading, saving and deleting one action with its rule lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db_connection.h"
#include "configdb/list_entries.h"
#include "configdb/record_save.h"

/// Refusal of an action name another action has.
inline constexpr std::string_view kActionClashText = "Действие с таким именем уже существует.";

/// An action as its dialog holds it.
struct ActionRecord {
  std::string name;
  std::string class_id;  // the component's class identifier, braced
  std::string config;    // the component's configuration string
  bool enabled = true;
  int exec_time = 1;  // minutes, 1 to 999
  std::vector<SendRuleEntry> send_rules;
  std::vector<RecvRuleEntry> recv_rules;
};

/// All actions (the page list). Returns false with the reason in `*error`.
bool LoadActions(DbConnection& connection, std::vector<ActionEntry>* actions, DbError* error);

/// The actions rule `rule_id` runs in `direction`.
bool LoadRuleActions(DbConnection& connection, int rule_id, RuleDirection direction,
                     std::vector<ActionEntry>* actions, DbError* error);

/// The actions task `task_id` runs.
bool LoadTaskActions(DbConnection& connection, int task_id, std::vector<ActionEntry>* actions,
                     DbError* error);

/// Reads action `id` (name, class identifier and configuration string trimmed) with its send
/// and receive rules. Returns false with the reason (also when it no longer exists).
bool LoadAction(DbConnection& connection, int id, ActionRecord* action, DbError* error);

/// Saves action `id` (0 for a new one) with both rule lists in one transaction; the name is
/// trimmed, the configuration string written as given. On success `*saved_id` is the
/// action's ID. A name another action has writes nothing.
SaveResult SaveAction(DbConnection& connection, int id, const ActionRecord& action,
                      int* saved_id, DbError* error);

/// Deletes action `id` with its rule and task links in one transaction. Action 1 is refused,
/// as the page never offers it.
bool DeleteAction(DbConnection& connection, int id, DbError* error);
