/*
 * Loads, saves and deletes client user accounts, keeping each user's rules in link lists. Saving
 * runs inside RunSave. It settles the name to store, checks it against other users with U2, and
 * writes the row with U3 for a new user or U4 for an existing one. Then it saves the send and
 * receive rule lists in that order. Loading reverses the stored forms of the note and password and
 * reads both rule lists.
 */
#include "configdb/user_store.h"

#include <array>

#include "db/sql_query.h"
#include "configdb/link_lists.h"
#include "configdb/rule_store.h"
#include "configdb/setup_statements.h"

namespace {

// Prefix written before every password; PasswordFromStored drops the first character whatever it
// is.
constexpr std::string_view kPasswordMark = "*";
constexpr int32_t kMayEditContacts = 1;  // bit 0 of RIGHTS

constexpr std::array<DeleteStep, 2> kDeleteGroup = {{{setup_sql::L12}, {setup_sql::U5}}};

// The gateway shows a note on one line: trimmed, each CR LF, CR or LF turned into a blank,
// and one blank in front, so that an empty note is stored as " ".
std::string StoredTitle(std::string_view note) {
  const std::string trimmed = TrimBlanks(note);
  std::string title = " ";
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    // A CR LF pair gives one blank: the CR becomes a blank and the LF is skipped, so "a\r\nb"
    // becomes " a b" and "a\n\nb" becomes " a  b".
    if (c == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
    title += (c == '\r' || c == '\n') ? ' ' : c;
  }
  return title;
}

// The stored password without its first character (the "*" mark), whole UTF-8 sequences.
std::string PasswordFromStored(std::string_view stored) {
  if (stored.empty()) return {};
  size_t length = 1;
  // Skips UTF-8 continuation bytes (10xxxxxx) after the first byte, so a multi-byte first
  // character is dropped whole: "*abc" gives "abc".
  while (length < stored.size() && (static_cast<unsigned char>(stored[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return std::string(stored.substr(length));
}

bool QueryUser(SqlQuery& query, int id, DbError* error) {
  query.BindInt(":pID", id);
  if (!query.Exec(error)) return false;
  // Only the first row counts; no row is reported as a user that no longer exists.
  if (query.Next()) return true;
  *error = DbErrorFromText("The user no longer exists.");
  return false;
}

// The name user `id` is saved under: the one typed, except that user 1 keeps its own.
bool NameToStore(DbConnection& connection, int id, const UserRecord& user, std::string* name,
                 DbError* error) {
  // Every other user stores the typed name trimmed; the reserved row re-reads its stored name, so
  // a rename there is ignored and the clash test uses the stored name.
  if (id != kReservedRowId) {
    *name = TrimBlanks(user.name);
    return true;
  }
  SqlQuery query(connection, setup_sql::U1);
  if (!QueryUser(query, id, error)) return false;
  *name = query.TrimmedText("NAME");
  return true;
}

bool WriteUser(DbConnection& connection, int id, std::string_view name, const UserRecord& user,
               int* user_id, DbError* error) {
  // An existing user's password is stored as typed, a new user's is trimmed first; either way the
  // mark goes in front.
  const std::string password =
      std::string(kPasswordMark) + (id != 0 ? user.password : TrimBlanks(user.password));
  SqlQuery write(connection, id != 0 ? setup_sql::U4 : setup_sql::U3);
  write.BindText(":pName", name)
      .BindText(":pTitle", StoredTitle(user.note))
      .BindText(":pPassword", password)
      .BindBool(":pEnabled", user.enabled)
      .BindInt(":pRights", user.may_edit_contacts ? kMayEditContacts : 0);
  if (id != 0) write.BindInt(":pID", id);
  if (!write.Exec(error)) return false;
  if (id != 0) {
    *user_id = id;
    return true;
  }
  // A new row's ID is looked up by name with U2, the same statement the clash test uses.
  return ReadNewRecordId(connection, setup_sql::U2, name, user_id, error);
}

bool SaveUserRules(DbConnection& connection, int user_id, const UserRecord& user,
                   DbError* error) {
  const auto send = IdsOf(user.send_rules);
  const auto recv = IdsOf(user.recv_rules);
  // The receive list is saved only when the send list succeeded.
  return SaveLinkList(connection, LinkList::kUserRules, user_id, RuleDirection::kSend, send,
                      error) &&
         SaveLinkList(connection, LinkList::kUserRules, user_id, RuleDirection::kReceive, recv,
                      error);
}

}  // namespace

bool LoadUsers(DbConnection& connection, std::vector<UserEntry>* users, DbError* error) {
  SqlQuery query(connection, setup_sql::U6);
  return ReadEntries(query, &ReadUserEntry, users, error);
}

bool LoadRuleUsers(DbConnection& connection, int rule_id, RuleDirection direction,
                   std::vector<UserEntry>* users, DbError* error) {
  SqlQuery query(connection, setup_sql::U7);
  query.BindInt(":pID", rule_id).BindInt(":pDirection", static_cast<int>(direction));
  return ReadOrderedEntries(query, &ReadUserEntry, users, error);
}

bool LoadUser(DbConnection& connection, int id, UserRecord* user, DbError* error) {
  SqlQuery query(connection, setup_sql::U1);
  if (!QueryUser(query, id, error)) return false;
  user->name = query.TrimmedText("NAME");
  user->note = query.TrimmedText("TITLE");
  user->enabled = query.Bool("ENABLED");
  user->password = PasswordFromStored(query.Text("PASSWORD"));
  user->may_edit_contacts = (query.Int("RIGHTS") & kMayEditContacts) != 0;
  user->last_login = query.DateTime("LAST_LOGIN");
  user->total_send = query.Int64("TOTAL_SEND");
  user->total_recv = query.Int64("TOTAL_RECV");
  return LoadSendRulesOf(connection, RuleOwner::kUser, id, &user->send_rules, error) &&
         LoadRecvRulesOf(connection, RuleOwner::kUser, id, &user->recv_rules, error);
}

SaveResult SaveUser(DbConnection& connection, int id, const UserRecord& user, int* saved_id,
                    DbError* error) {
  int user_id = 0;
  const SaveResult result = RunSave(
      connection,
      [&](bool* clashed, DbError* step_error) {
        std::string name;
        if (!NameToStore(connection, id, user, &name, step_error)) return false;
        SqlQuery clash(connection, setup_sql::U2);
        clash.BindText(":pName", name);
        // The clash test runs before any write, and each later step runs only when the earlier
        // ones succeed.
        return PassesClashTest(clash, id, kUserClashText, clashed, step_error) &&
               WriteUser(connection, id, name, user, &user_id, step_error) &&
               SaveUserRules(connection, user_id, user, step_error);
      },
      error);
  // `*saved_id` is set only on kSaved; any other result leaves it untouched.
  if (result == SaveResult::kSaved) *saved_id = user_id;
  return result;
}

bool DeleteUser(DbConnection& connection, int id, DbError* error) {
  // The reserved row is refused before any transaction starts.
  return RefuseReservedRow(id, error) &&
         DeleteInTransaction(connection, kDeleteGroup, id, 0, error);
}
