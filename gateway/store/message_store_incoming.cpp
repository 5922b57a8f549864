// The received half of the message store and the clean-up of old messages.
#include <set>
#include <vector>

#include "db/sql_query.h"
#include "gateway/store/message_rows.h"
#include "gateway/store/message_store.h"

namespace {

// Inserts one SMS_IN row from the fields of `message` as given, state included, and passes the
// generated key back through RunInsert into `id`. Nothing here derives the state, so callers must
// set it first, as Arrived and JoinParts do.
bool InsertIncoming(DbConnection& connection, const IncomingMessage& message, int64_t* id,
                    DbError* error) {
  // The statement is built through InsertReturningKey with the connection's engine, so the
  // returned key is fetched in whatever form that engine needs.
  SqlQuery insert(connection, InsertReturningKey(connection.Engine(),
                  "INSERT INTO SMS_IN (PHONE, SMS_TEXT, SC_PHONE, SC_TIME, TIME_RECEIVED,"
                  " THREAD_ID, MODULE_ID, GROUP_ID, GROUP_COUNT, GROUP_INDEX, RULE_ID, STATE)"
                  " VALUES (:pPhone, :pText, :pScPhone, :pScTime, :pReceived, :pThread,"
                  " :pModule, :pGroupId, :pGroupCount, :pGroupIndex, :pRule, :pState)"));
  insert.BindText(":pPhone", message.phone)
      .BindMemo(":pText", message.text)
      .BindText(":pScPhone", message.sc_phone)
      .BindDateTime(":pScTime", message.sc_time)
      .BindDateTime(":pReceived", message.time_received)
      .BindInt(":pThread", message.thread_id)
      .BindInt(":pModule", message.module_id)
      .BindInt(":pGroupId", message.group_id)
      .BindInt(":pGroupCount", message.group_count)
      .BindInt(":pGroupIndex", message.group_index)
      .BindInt(":pRule", message.rule_id)
      .BindInt(":pState", message.state);
  return RunInsert(connection, insert, id, error);
}

// The received message in its state of arrival: a part waits for the rest of its message.
IncomingMessage Arrived(const IncomingMessage& message) {
  // Works on a copy so that the caller's message changes only after a successful insert. For
  // example, group_count 2 gives kWaitingPart, while group_count 0 or 1 gives kReady.
  IncomingMessage arrived = message;
  arrived.state = message.group_count > 1 ? in_state::kWaitingPart : in_state::kReady;
  // A receive time of zero counts as unset and is replaced by the current local day count. Any
  // other value is stored unchanged.
  if (arrived.time_received == 0) arrived.time_received = LocalDayCountNow();
  return arrived;
}

// Prepends the shared column list and aliases SMS_IN as M. The text of `from_where` follows it
// directly, so it may open with a comma to join another table, as LoadUserIncoming does.
std::string IncomingQuery(std::string_view from_where) {
  return std::string("SELECT ") + kIncomingColumns + " FROM SMS_IN M " + std::string(from_where);
}

}  // namespace

// `message` receives the new id and state only when the insert succeeds. On failure it keeps
// exactly what the caller passed in.
bool MessageStore::StoreReceived(IncomingMessage& message, DbError* error) {
  IncomingMessage arrived = Arrived(message);
  if (!InsertIncoming(connection_, arrived, &arrived.id, error)) return false;
  message = std::move(arrived);
  return true;
}

bool MessageStore::LoadWaitingParts(std::vector<IncomingMessage>* parts, DbError* error) {
  // Ordering by ID returns the waiting parts in the order they were inserted.
  SqlQuery query(connection_, IncomingQuery("WHERE M.STATE=:pState ORDER BY M.ID"));
  query.BindInt(":pState", in_state::kWaitingPart);
  return ReadAll(query, ReadIncoming, parts, error);
}

bool MessageStore::JoinParts(std::span<const int64_t> part_ids, IncomingMessage& joined,
                             DbError* error) {
  // The joined message is always inserted as kReady, whatever state the caller's copy holds, and
  // it gets the same zero-time rule as Arrived.
  IncomingMessage whole = joined;
  whole.state = in_state::kReady;
  if (whole.time_received == 0) whole.time_received = LocalDayCountNow();
  // Each step inside the lambda returns false at its first failure, so the insert of the whole is
  // reached only after every listed part was removed.
  const bool done = connection_.InTransaction(
      [&](DbError* failure) {
        // The STATE condition confines the delete to waiting parts. A part that was already joined
        // or released therefore deletes 0 rows.
        SqlQuery remove(connection_, "DELETE FROM SMS_IN WHERE ID=:pID AND STATE=:pState");
        remove.BindInt(":pState", in_state::kWaitingPart);
        for (int64_t id : part_ids) {
          int rows = 0;
          // The one statement is rebound with each ID in turn and run again.
          if (!remove.BindInt(":pID", IdParam(id)).Exec(&rows, failure)) return false;
          // A part joined or released meanwhile would be delivered twice.
          if (rows != 1) {
            *failure = DbErrorFromText("Received message " + std::to_string(id) +
                                       " is no longer a waiting part.");
            return false;
          }
        }
        // With an empty part_ids the loop does nothing, and the whole message is inserted on its
        // own.
        return InsertIncoming(connection_, whole, &whole.id, failure);
      },
      error);
  // On failure `joined` keeps the caller's values, including its id.
  if (done) joined = std::move(whole);
  return done;
}

// Turns waiting parts into ready messages as they are, each keeping its group count and index. An
// ID that is not a waiting part changes no row and is not an error, unlike in JoinParts.
bool MessageStore::ReleaseParts(std::span<const int64_t> part_ids, DbError* error) {
  return connection_.InTransaction(
      [&](DbError* failure) {
        SqlQuery release(connection_,
                         "UPDATE SMS_IN SET STATE=:pReady WHERE ID=:pID AND STATE=:pWaiting");
        release.BindInt(":pReady", in_state::kReady).BindInt(":pWaiting", in_state::kWaitingPart);
        for (int64_t id : part_ids) {
          if (!release.BindInt(":pID", IdParam(id)).Exec(failure)) return false;
        }
        return true;
      },
      error);
}

bool MessageStore::LoadReady(int limit, std::vector<IncomingMessage>* messages,
                             DbError* error) {
  // Returns at most `limit` ready messages, oldest ID first.
  SqlQuery query(connection_, IncomingQuery("WHERE M.STATE=:pState ORDER BY M.ID LIMIT :pLimit"));
  query.BindInt(":pState", in_state::kReady).BindInt(":pLimit", limit);
  return ReadAll(query, ReadIncoming, messages, error);
}

bool MessageStore::Deliver(int64_t id, int32_t rule_id, std::span<const int32_t> user_ids,
                           DbError* error) {
  // The same user may come from several rules; a message reaches each user once.
  const std::set<int32_t> users(user_ids.begin(), user_ids.end());
  return connection_.InTransaction(
      [&](DbError* failure) {
        // Marking the message done with its rule comes first and requires STATE=kReady. Only the
        // first Deliver of a message therefore updates a row, and a repeated call changes nothing.
        SqlQuery handled(connection_,
                              "UPDATE SMS_IN SET STATE=:pDone, RULE_ID=:pRule"
                              " WHERE ID=:pID AND STATE=:pReady");
        handled.BindInt(":pDone", in_state::kDone)
            .BindInt(":pRule", rule_id)
            .BindInt(":pID", IdParam(id))
            .BindInt(":pReady", in_state::kReady);
        int rows = 0;
        if (!handled.Exec(&rows, failure)) return false;
        if (rows == 0) return true;  // delivered before: nothing more to do
        // Every user row starts with TAKEN 0, which LoadUserIncoming lists and ConfirmIncoming
        // switches. An empty user set still marks the message done but leaves nobody an inbox row.
        SqlQuery deliver(connection_, "INSERT INTO SMS_IN_USERS (MESSAGE_ID, USER_ID, TAKEN)"
                                      " VALUES (:pID, :pUser, 0)");
        deliver.BindInt(":pID", IdParam(id));
        for (int32_t user : users) {
          if (!deliver.BindInt(":pUser", user).Exec(failure)) return false;
        }
        return true;
      },
      error);
}

bool MessageStore::LoadUserIncoming(int32_t user_id, int limit, std::vector<IncomingMessage>* messages,
                                    DbError* error) {
  // Lists only this user's rows that are not yet taken, so a confirmed message drops out of the
  // result.
  SqlQuery query(connection_, IncomingQuery(", SMS_IN_USERS U WHERE U.MESSAGE_ID=M.ID"
                                            " AND U.USER_ID=:pUser AND U.TAKEN=0 ORDER BY M.ID LIMIT :pLimit"));
  query.BindInt(":pUser", user_id).BindInt(":pLimit", limit);
  return ReadAll(query, ReadIncoming, messages, error);
}

bool MessageStore::ConfirmIncoming(int32_t user_id, std::span<const int64_t> ids,
                                   DbError* error) {
  return connection_.InTransaction(
      [&](DbError* failure) {
        // The TAKEN=0 condition makes confirmation count each row once. A repeated ID, an already
        // taken one, or one never delivered to this user matches nothing. For example, ids {A, A,
        // B} where only A was delivered give taken 1.
        SqlQuery take(connection_,
                           "UPDATE SMS_IN_USERS SET TAKEN=1"
                           " WHERE MESSAGE_ID=:pID AND USER_ID=:pUser AND TAKEN=0");
        take.BindInt(":pUser", user_id);
        int32_t taken = 0;
        for (int64_t id : ids) {
          int rows = 0;
          if (!take.BindInt(":pID", IdParam(id)).Exec(&rows, failure)) return false;
          taken += rows;
        }
        // When nothing was newly taken, the user's counter is left alone.
        if (taken == 0) return true;
        SqlQuery count(connection_,
                       "UPDATE SMS_USERS SET TOTAL_RECV=TOTAL_RECV+:pCount WHERE ID=:pUser");
        return count.BindInt(":pCount", taken).BindInt(":pUser", user_id).Exec(failure);
      },
      error);
}

namespace {

// Received messages the clean-up removes: handled, old, and (unless untaken ones go too)
// taken by every user they were delivered to.
constexpr const char* kDeleteTakenIncoming =
    "DELETE FROM SMS_IN WHERE STATE=:pDone AND TIME_RECEIVED<:pCutoff AND NOT EXISTS"
    " (SELECT 1 FROM SMS_IN_USERS U WHERE U.MESSAGE_ID=SMS_IN.ID AND U.TAKEN=0)";
// This variant drops the NOT EXISTS test, so handled old messages go even when some user has not
// taken them.
constexpr const char* kDeleteAllIncoming =
    "DELETE FROM SMS_IN WHERE STATE=:pDone AND TIME_RECEIVED<:pCutoff";

}  // namespace

bool MessageStore::DeleteOlderThan(double cutoff, bool include_untaken, int* deleted,
                                   DbError* error) {
  // The counts are kept locally, so *deleted is written only once the outcome of the transaction
  // is known.
  int outgoing = 0;
  int incoming = 0;
  const bool done = connection_.InTransaction(
      [&](DbError* failure) {
        // Removes only outgoing rows at or past kFinished; queued and sending rows stay whatever
        // their age.
        SqlQuery old_out(connection_,
                              "DELETE FROM SMS_OUT WHERE PROCESS>=:pFinished"
                              " AND TIME_DONE<:pCutoff");
        old_out.BindInt(":pFinished", out_process::kFinished).BindDateTime(":pCutoff", cutoff);
        SqlQuery old_in(connection_,
                             include_untaken ? kDeleteAllIncoming : kDeleteTakenIncoming);
        old_in.BindInt(":pDone", in_state::kDone).BindDateTime(":pCutoff", cutoff);
        // Runs after the SMS_IN delete, so it removes the user rows of the messages just deleted
        // as well as any others whose message no longer exists.
        SqlQuery orphans(connection_,
                         "DELETE FROM SMS_IN_USERS WHERE NOT EXISTS"
                         " (SELECT 1 FROM SMS_IN M WHERE M.ID=SMS_IN_USERS.MESSAGE_ID)");
        // The && chain stops at the first failed statement. The orphan count is not kept, so
        // *deleted covers only SMS_OUT and SMS_IN rows.
        return old_out.Exec(&outgoing, failure) && old_in.Exec(&incoming, failure) &&
               orphans.Exec(failure);
      },
      error);
  *deleted = done ? outgoing + incoming : 0;
  return done;
}
