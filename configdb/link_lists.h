// Saving the lists a record's dialog embeds (the users, modules and actions of a rule, the
// rules of a user, module or action, the actions of a task) as link rows.
#pragma once

#include <span>

#include "db/db_connection.h"
#include "configdb/list_entries.h"

/// One embedded list, named owner then entries.
enum class LinkList {
  kRuleUsers,
  kRuleModules,
  kRuleActions,
  kUserRules,
  kModuleRules,
  kActionRules,
  kTaskActions,
};

/// Rewrites the links of `owner_id` in `list`: deletes those of `direction` (a task's list
/// has none and ignores it), then inserts one row per ID of `entry_ids` in list order, with
/// the 0-based position as the order number where the table keeps one. Runs inside the
/// caller's transaction. Returns false with the reason in `*error`.
bool SaveLinkList(DbConnection& connection, LinkList list, int owner_id,
                  RuleDirection direction, std::span<const int> entry_ids, DbError* error);
