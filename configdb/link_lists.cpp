/*
 * Rewrites the link rows behind one embedded list. SaveLinkList finds the list's storage
 * description in a table indexed by the LinkList value, deletes the owner's current links, then
 * inserts the new ones. Both sides of a link share one insert statement: a rule's users and a
 * user's rules write the same kind of row, and only which parameter takes the owner is swapped.
 */
#include "configdb/link_lists.h"

#include <array>
#include <string_view>

#include "db/sql_query.h"
#include "configdb/setup_statements.h"

namespace {

// How one list is stored: which links to delete, which row to insert per entry, and which
// parameter of that row takes the owner and which the entry.
struct LinkListTable {
  std::string_view delete_links;
  std::string_view insert_link;
  std::string_view owner_parameter;
  std::string_view entry_parameter;
  bool directed;
  bool ordered;
};

// Indexed by the LinkList value, so the entries must stay in the enum's order.
constexpr std::array<LinkListTable, 7> kLinkLists = {{
    {setup_sql::L1, setup_sql::L7, ":pRuleID", ":pUserID", true, true},      // kRuleUsers
    {setup_sql::L3, setup_sql::L8, ":pRuleID", ":pModuleID", true, true},    // kRuleModules
    {setup_sql::L5, setup_sql::L9, ":pRuleID", ":pActionID", true, false},   // kRuleActions
    {setup_sql::L2, setup_sql::L7, ":pUserID", ":pRuleID", true, true},      // kUserRules
    {setup_sql::L4, setup_sql::L8, ":pModuleID", ":pRuleID", true, true},    // kModuleRules
    {setup_sql::L6, setup_sql::L9, ":pActionID", ":pRuleID", true, false},   // kActionRules
    {setup_sql::L10, setup_sql::L11, ":pTaskID", ":pActionID", false, false},  // kTaskActions
}};

bool DeleteLinks(DbConnection& connection, const LinkListTable& table, int owner_id,
                 int direction, DbError* error) {
  SqlQuery query(connection, table.delete_links);
  query.BindInt(":pID", owner_id);
  if (table.directed) query.BindInt(":pDirection", direction);
  return query.Exec(error);
}

bool InsertLinks(DbConnection& connection, const LinkListTable& table, int owner_id,
                 int direction, std::span<const int> entry_ids, DbError* error) {
  SqlQuery query(connection, table.insert_link);
  // One prepared statement is rebound for each entry. For kRuleModules with owner 5, kReceive and
  // IDs {7, 3, 9}, it writes three rows with order numbers 0, 1 and 2. An empty span inserts
  // nothing, which leaves the list empty after the delete.
  for (size_t position = 0; position < entry_ids.size(); ++position) {
    query.BindInt(table.owner_parameter, owner_id)
        .BindInt(table.entry_parameter, entry_ids[position]);
    if (table.directed) query.BindInt(":pDirection", direction);
    if (table.ordered) query.BindInt(":pOrder", static_cast<int32_t>(position));
    if (!query.Exec(error)) return false;
  }
  return true;
}

}  // namespace

bool SaveLinkList(DbConnection& connection, LinkList list, int owner_id,
                  RuleDirection direction, std::span<const int> entry_ids, DbError* error) {
  const LinkListTable& table = kLinkLists[static_cast<size_t>(list)];
  const int direction_value = static_cast<int>(direction);
  return DeleteLinks(connection, table, owner_id, direction_value, error) &&
         InsertLinks(connection, table, owner_id, direction_value, entry_ids, error);
}
