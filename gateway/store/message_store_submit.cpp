// Taking the rows other applications put into SMS_SUBMIT into the outgoing queue.
#include <vector>

#include "db/sql_query.h"
#include "gateway/store/message_rows.h"
#include "gateway/store/message_store.h"

namespace {

struct SubmittedRow {
  int64_t id = 0;
  std::string phone;
  std::string text;
  std::string user_name;
  std::optional<double> time_created;
};

SubmittedRow ReadSubmitted(const SqlQuery& query) {
  return {query.Int64("ID"), query.Text("PHONE"), query.Text("SMS_TEXT"),
          query.TrimmedText("USER_NAME"), query.DateTime("TIME_CREATED")};
}

// The ID of the user called `name`; 0 for no name or a name no user has.
bool FindUser(DbConnection& connection, const std::string& name, int32_t* user_id,
              DbError* error) {
  *user_id = 0;
  if (name.empty()) return true;
  SqlQuery find(connection, "SELECT ID FROM SMS_USERS WHERE NAME=:pName");
  find.BindText(":pName", name);
  if (!find.Exec(error)) return false;
  if (find.Next()) *user_id = find.Int("ID");
  return true;
}

// Deletes the row and queues its message; a row another scanner already took is skipped.
bool MoveToQueue(DbConnection& connection, const SubmittedRow& row, double now, bool* moved,
                 DbError* error) {
  SqlQuery take(connection, "DELETE FROM SMS_SUBMIT WHERE ID=:pID");
  int rows = 0;
  if (!take.BindInt(":pID", IdParam(row.id)).Exec(&rows, error)) return false;
  *moved = rows == 1;
  if (!*moved) return true;
  OutgoingMessage message;
  message.phone = row.phone;
  message.text = row.text;
  message.origin = MessageOrigin::Database;
  int64_t id = 0;
  return FindUser(connection, row.user_name, &message.user_id, error) &&
         InsertOutgoing(connection, message, row.time_created.value_or(now), &id, error);
}

}  // namespace

bool MessageStore::TakeSubmitted(int limit, int* taken, DbError* error) {
  const double now = LocalDayCountNow();
  int count = 0;
  const bool done = connection_.InTransaction(
      [&](DbError* failure) {
        std::vector<SubmittedRow> rows;
        SqlQuery query(connection_,
                       "SELECT ID, PHONE, SMS_TEXT, USER_NAME, TIME_CREATED FROM SMS_SUBMIT"
                       " ORDER BY ID LIMIT :pLimit");
        query.BindInt(":pLimit", limit);
        if (!ReadAll(query, ReadSubmitted, &rows, failure)) return false;
        for (const SubmittedRow& row : rows) {
          bool moved = false;
          if (!MoveToQueue(connection_, row, now, &moved, failure)) return false;
          count += moved ? 1 : 0;
        }
        return true;
      },
      error);
  *taken = done ? count : 0;
  return done;
}
