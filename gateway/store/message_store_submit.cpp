// Taking the rows other applications put into SMS_SUBMIT into the outgoing queue.
#include <vector>

#include "core/phone_number.h"
#include "db/sql_query.h"
#include "gateway/common/gateway_codes.h"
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

// Finishes outgoing message `id` with GATEWAY_E_BAD_PHONE before any device can claim it.
bool FinishRefused(DbConnection& connection, int64_t id, double now, DbError* error) {
  SqlQuery finish(connection,
                  "UPDATE SMS_OUT SET PROCESS=:pFinished, ERRCODE=:pCode, TIME_DONE=:pNow"
                  " WHERE ID=:pID");
  finish.BindInt(":pFinished", out_process::kFinished)
      .BindInt(":pCode", GATEWAY_E_BAD_PHONE)
      .BindDateTime(":pNow", now)
      .BindInt(":pID", IdParam(id));
  return finish.Exec(error);
}

enum class Taking { kSkipped, kQueued, kRefused };

// Deletes the row and stores its message in SMS_OUT: queued, or finished at once when its
// destination is not a phone number, so that the row is never lost and its sender sees
// why. A row another scanner already took is skipped.
bool MoveToOutgoing(DbConnection& connection, const SubmittedRow& row, double now,
                    Taking* taking, DbError* error) {
  *taking = Taking::kSkipped;
  SqlQuery take(connection, "DELETE FROM SMS_SUBMIT WHERE ID=:pID");
  int rows = 0;
  if (!take.BindInt(":pID", IdParam(row.id)).Exec(&rows, error)) return false;
  if (rows != 1) return true;
  OutgoingMessage message;
  message.phone = TrimmedPhone(row.phone);
  message.text = row.text;
  message.origin = MessageOrigin::Database;
  int64_t id = 0;
  if (!FindUser(connection, row.user_name, &message.user_id, error) ||
      !InsertOutgoing(connection, message, row.time_created.value_or(now), &id, error)) {
    return false;
  }
  if (IsPhoneNumber(row.phone)) {
    *taking = Taking::kQueued;
    return true;
  }
  *taking = Taking::kRefused;
  return FinishRefused(connection, id, now, error);
}

}  // namespace

bool MessageStore::TakeSubmitted(int limit, int* queued, int* refused, DbError* error) {
  const double now = LocalDayCountNow();
  int queued_count = 0;
  int refused_count = 0;
  const bool done = connection_.InTransaction(
      [&](DbError* failure) {
        std::vector<SubmittedRow> rows;
        SqlQuery query(connection_,
                       "SELECT ID, PHONE, SMS_TEXT, USER_NAME, TIME_CREATED FROM SMS_SUBMIT"
                       " ORDER BY ID LIMIT :pLimit");
        query.BindInt(":pLimit", limit);
        if (!ReadAll(query, ReadSubmitted, &rows, failure)) return false;
        for (const SubmittedRow& row : rows) {
          Taking taking = Taking::kSkipped;
          if (!MoveToOutgoing(connection_, row, now, &taking, failure)) return false;
          queued_count += taking == Taking::kQueued ? 1 : 0;
          refused_count += taking == Taking::kRefused ? 1 : 0;
        }
        return true;
      },
      error);
  *queued = done ? queued_count : 0;
  *refused = done ? refused_count : 0;
  return done;
}
