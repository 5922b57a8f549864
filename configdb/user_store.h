// Accounts of the client programs: the page list, the user lists embedded in rule dialogs,
// and loading, saving and deleting one user with its rule lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_connection.h"
#include "configdb/list_entries.h"
#include "configdb/record_save.h"

/// Refusal of a user name another account has.
inline constexpr std::string_view kUserClashText = "Пользователь с таким именем уже существует.";

/// A user as the dialog holds it.
struct UserRecord {
  std::string name;
  std::string note;
  std::string password;  // without the "*" the database keeps in front of it
  bool enabled = true;
  bool may_edit_contacts = false;
  // Kept by the gateway; read, never written here.
  std::optional<double> last_login;
  int64_t total_send = 0;
  int64_t total_recv = 0;
  std::vector<SendRuleEntry> send_rules;
  std::vector<RecvRuleEntry> recv_rules;
};

/// All users (the page list). Returns false with the reason in `*error`.
bool LoadUsers(DbConnection& connection, std::vector<UserEntry>* users, DbError* error);

/// The users of rule `rule_id` in `direction`, in their stored order.
bool LoadRuleUsers(DbConnection& connection, int rule_id, RuleDirection direction,
                   std::vector<UserEntry>* users, DbError* error);

/// Reads user `id` with its send and receive rules. Returns false with the reason (also when
/// the user no longer exists).
bool LoadUser(DbConnection& connection, int id, UserRecord* user, DbError* error);

/// Saves user `id` (0 for a new one) with both rule lists in one transaction. The name is
/// trimmed (user 1 keeps its stored name), the note stored on one line behind a blank, the
/// password behind "*" (a new user's trimmed first). On success `*saved_id` is the user's
/// ID. A name another user has writes nothing.
SaveResult SaveUser(DbConnection& connection, int id, const UserRecord& user, int* saved_id,
                    DbError* error);

/// Deletes user `id` and all its rule links in one transaction. User 1 is refused.
bool DeleteUser(DbConnection& connection, int id, DbError* error);
