/*
 * MessageStore keeps no state but the connection reference and runs each operation as SQL on it.
 * An outgoing row moves through PROCESS values: Enqueue inserts it queued, Claim hands it to a
 * device as sending, StoreSendResult records its handle or finishes it, and ApplyStatusReport or
 * ExpireOlderThan finish a row that has a handle. A sending row with HANDLE equal to kNoHandle is
 * one no device has answered yet; RequeueUnanswered and Unclaim return only such rows to the
 * queue, and the report and expiry statements skip them. A user sees its rows through
 * LoadUserState until ConfirmFinished sets CONFIRMED.
 */
#include "gateway/store/message_store.h"

#include <map>

#include "db/sql_query.h"
#include "gateway/store/message_rows.h"

MessageStore::MessageStore(DbConnection& connection) : connection_(connection) {}

namespace {

// Adds each client's number of new messages to its TOTAL_SEND.
bool CountSent(DbConnection& connection, std::span<const OutgoingMessage> messages,
               DbError* error) {
  // Counts only Client-origin messages per user; three for user 7 and one for user 9 give {7:3,
  // 9:1}, so two UPDATEs run, and other origins never touch TOTAL_SEND.
  std::map<int32_t, int32_t> per_user;
  for (const OutgoingMessage& message : messages) {
    if (message.origin == MessageOrigin::Client) ++per_user[message.user_id];
  }
  SqlQuery add(connection, "UPDATE SMS_USERS SET TOTAL_SEND=TOTAL_SEND+:pCount WHERE ID=:pUser");
  for (const auto& [user, count] : per_user) {
    // The one prepared UPDATE is rebound for each user; the first failure stops the loop and makes
    // the enclosing transaction fail.
    if (!add.BindInt(":pCount", count).BindInt(":pUser", user).Exec(error)) return false;
  }
  return true;
}

}  // namespace

bool MessageStore::Enqueue(std::span<OutgoingMessage> messages, DbError* error) {
  // One timestamp for the whole batch, written to every row and mirrored into every record.
  const double now = LocalDayCountNow();
  // Keys are collected aside and copied into the messages only after the commit, so a rolled-back
  // batch leaves the caller's records as they were.
  std::vector<int64_t> ids(messages.size());
  const bool stored = connection_.InTransaction(
      [&](DbError* failure) {
        for (std::size_t i = 0; i < messages.size(); ++i) {
          if (!InsertOutgoing(connection_, messages[i], now, &ids[i], failure)) return false;
        }
        return CountSent(connection_, messages, failure);
      },
      error);
  if (!stored) return false;
  // Sets in each record what InsertOutgoing wrote to its row (queued, no error, no handle, the
  // batch time), so the records match the table without being read back.
  for (std::size_t i = 0; i < messages.size(); ++i) {
    OutgoingMessage& message = messages[i];
    message.id = ids[i];
    message.process = out_process::kQueued;
    message.errcode = 0;
    message.errmsg.clear();
    message.handle = kNoHandle;
    message.time_created = now;
    message.time_sent.reset();
    message.time_done.reset();
  }
  return true;
}

bool MessageStore::LoadQueued(int limit, std::vector<OutgoingMessage>* messages,
                              DbError* error, int64_t after_id) {
  // Paging: after a page ending at ID 120, passing 120 as after_id yields the queued rows from 121
  // on, in ID order.
  SqlQuery query(connection_, std::string("SELECT ") + kOutgoingColumns +
                                  " FROM SMS_OUT WHERE PROCESS=:pProcess AND ID>:pAfter"
                                  " ORDER BY ID LIMIT :pLimit");
  query.BindInt(":pProcess", out_process::kQueued)
      .BindInt(":pAfter", IdParam(after_id))
      .BindInt(":pLimit", limit);
  return ReadAll(query, ReadOutgoing, messages, error);
}

bool MessageStore::LoadUnfinished(int limit, std::vector<OutgoingMessage>* messages,
                                  DbError* error) {
  // With 0 queued, 1 sending, 2 finished and 3 delivered, PROCESS below finished selects the
  // queued and sending rows.
  SqlQuery query(connection_, std::string("SELECT ") + kOutgoingColumns +
                                  " FROM SMS_OUT WHERE PROCESS<:pFinished ORDER BY ID"
                                  " LIMIT :pLimit");
  query.BindInt(":pFinished", out_process::kFinished).BindInt(":pLimit", limit);
  return ReadAll(query, ReadOutgoing, messages, error);
}

bool MessageStore::Claim(int64_t id, int32_t thread_id, int32_t module_id, int32_t rule_id,
                         bool* claimed, DbError* error) {
  // The PROCESS=queued condition turns the UPDATE into a compare-and-set: when two devices claim
  // the same ID, the second UPDATE matches no row. HANDLE is reset so the row counts as unanswered
  // until StoreSendResult.
  SqlQuery claim(connection_,
                      "UPDATE SMS_OUT SET PROCESS=:pSending, THREAD_ID=:pThread,"
                      " MODULE_ID=:pModule, RULE_ID=:pRule, HANDLE=:pNoHandle"
                      " WHERE ID=:pID AND PROCESS=:pQueued");
  claim.BindInt(":pSending", out_process::kSending)
      .BindInt(":pThread", thread_id)
      .BindInt(":pModule", module_id)
      .BindInt(":pRule", rule_id)
      .BindInt(":pNoHandle", kNoHandle)
      .BindInt(":pID", IdParam(id))
      .BindInt(":pQueued", out_process::kQueued);
  int rows = 0;
  if (!claim.Exec(&rows, error)) return false;
  *claimed = rows == 1;
  return true;
}

bool MessageStore::StoreSendResult(int64_t id, int32_t errcode, int32_t handle,
                                   const std::string& errmsg, DbError* error) {
  // Accepted: awaits its report, so it keeps process 1 and gets its handle. Refused: done.
  const bool accepted = errcode == 0;
  // Both variants require PROCESS=sending, so a result for a row that was expired or requeued
  // meanwhile changes nothing; the affected-row count is not asked for, so that case still returns
  // true.
  SqlQuery store(connection_,
                 accepted ? "UPDATE SMS_OUT SET HANDLE=:pHandle, ERRCODE=0, ERRMSG='',"
                            " TIME_SENT=:pNow WHERE ID=:pID AND PROCESS=:pSending"
                          : "UPDATE SMS_OUT SET HANDLE=:pHandle, PROCESS=:pFinished,"
                            " ERRCODE=:pCode, ERRMSG=:pText, TIME_DONE=:pNow"
                            " WHERE ID=:pID AND PROCESS=:pSending");
  store.BindInt(":pHandle", handle)
      .BindDateTime(":pNow", LocalDayCountNow())
      .BindInt(":pID", IdParam(id))
      .BindInt(":pSending", out_process::kSending);
  // These parameters appear only in the refused statement's text, so they are bound only for it.
  if (!accepted) {
    store.BindInt(":pFinished", out_process::kFinished)
        .BindInt(":pCode", errcode)
        .BindMemo(":pText", errmsg);
  }
  return store.Exec(error);
}

namespace {

// The key of the most recently sent message of `thread_id` that awaits a report with
// `handle`; 0 when there is none.
bool FindReported(DbConnection& connection, int32_t thread_id, int32_t handle, int64_t* id,
                  DbError* error) {
  // HANDLE is not unique within a thread, so the newest send wins; equal TIME_SENT values fall
  // back to the larger ID.
  SqlQuery find(connection,
                "SELECT ID FROM SMS_OUT WHERE THREAD_ID=:pThread AND HANDLE=:pHandle"
                " AND PROCESS=:pSending ORDER BY TIME_SENT DESC, ID DESC LIMIT 1");
  find.BindInt(":pThread", thread_id)
      .BindInt(":pHandle", handle)
      .BindInt(":pSending", out_process::kSending);
  if (!find.Exec(error)) return false;
  *id = find.Next() ? find.Int64("ID") : 0;
  return true;
}

}  // namespace

bool MessageStore::ApplyStatusReport(int32_t thread_id, int32_t handle, int32_t status,
                                     int32_t errcode, const std::string& errmsg, bool* matched,
                                     DbError* error) {
  // Claimed messages wait without a handle; a report quoting none must not finish them.
  *matched = false;
  // A report with no handle is not an error: true with `*matched` false.
  if (handle == kNoHandle) return true;
  const bool delivered = status == 0;
  int finished = 0;
  const bool done = connection_.InTransaction(
      [&](DbError* failure) {
        int64_t id = 0;
        if (!FindReported(connection_, thread_id, handle, &id, failure)) return false;
        // No such row: the transaction commits with nothing changed and `finished` stays 0, so
        // `*matched` is false.
        if (id == 0) return true;
        // Still awaiting its report: the expiry may have finished it since it was found.
        SqlQuery finish(connection_,
                             "UPDATE SMS_OUT SET PROCESS=:pProcess, ERRCODE=:pCode,"
                             " ERRMSG=:pText, TIME_DONE=:pNow WHERE ID=:pID AND PROCESS=:pSending");
        // Status 0 gives delivered with code 0 and empty text; any other status gives finished
        // with the report's errcode and errmsg.
        finish.BindInt(":pProcess", delivered ? out_process::kDelivered : out_process::kFinished)
            .BindInt(":pCode", delivered ? 0 : errcode)
            .BindText(":pText", delivered ? std::string() : errmsg)
            .BindDateTime(":pNow", LocalDayCountNow())
            .BindInt(":pID", IdParam(id))
            .BindInt(":pSending", out_process::kSending);
        return finish.Exec(&finished, failure);
      },
      error);
  *matched = done && finished == 1;
  return done;
}

bool MessageStore::RequeueUnanswered(DbError* error) {
  // Clears thread, module and rule so any device may take the row again; rows that already have a
  // handle keep waiting for their report.
  SqlQuery requeue(connection_,
                   "UPDATE SMS_OUT SET PROCESS=:pQueued, THREAD_ID=0, MODULE_ID=0, RULE_ID=0"
                   " WHERE PROCESS=:pSending AND HANDLE=:pNoHandle");
  requeue.BindInt(":pQueued", out_process::kQueued)
      .BindInt(":pSending", out_process::kSending)
      .BindInt(":pNoHandle", kNoHandle);
  return requeue.Exec(error);
}

bool MessageStore::Unclaim(int64_t id, DbError* error) {
  SqlQuery unclaim(connection_,
                   "UPDATE SMS_OUT SET PROCESS=:pQueued, THREAD_ID=0, MODULE_ID=0, RULE_ID=0"
                   " WHERE ID=:pID AND PROCESS=:pSending AND HANDLE=:pNoHandle");
  unclaim.BindInt(":pQueued", out_process::kQueued)
      .BindInt(":pID", IdParam(id))
      .BindInt(":pSending", out_process::kSending)
      .BindInt(":pNoHandle", kNoHandle);
  return unclaim.Exec(error);
}

bool MessageStore::ExpireOlderThan(double cutoff, int32_t queue_errcode, int* finished,
                                   DbError* error) {
  // Both UPDATEs share one TIME_DONE and compare against the same cutoff.
  const double now = LocalDayCountNow();
  int queued = 0;
  int unreported = 0;
  const bool done = connection_.InTransaction(
      [&](DbError* failure) {
        // Queued rows created before the cutoff are finished with queue_errcode.
        SqlQuery waited(connection_,
                             "UPDATE SMS_OUT SET PROCESS=:pFinished, ERRCODE=:pCode,"
                             " TIME_DONE=:pNow WHERE PROCESS=:pQueued AND TIME_CREATED<:pCutoff");
        waited.BindInt(":pFinished", out_process::kFinished)
            .BindInt(":pCode", queue_errcode)
            .BindDateTime(":pNow", now)
            .BindInt(":pQueued", out_process::kQueued)
            .BindDateTime(":pCutoff", cutoff);
        // Sent rows with a handle whose report has not come since the cutoff are finished with
        // ERRCODE 0, which the SMS_SUBMIT notes read as sent without a report.
        SqlQuery silent(connection_,
                             "UPDATE SMS_OUT SET PROCESS=:pFinished, ERRCODE=0, TIME_DONE=:pNow"
                             " WHERE PROCESS=:pSending AND HANDLE<>:pNoHandle"
                             " AND TIME_SENT<:pCutoff");
        silent.BindInt(":pFinished", out_process::kFinished)
            .BindDateTime(":pNow", now)
            .BindInt(":pSending", out_process::kSending)
            .BindInt(":pNoHandle", kNoHandle)
            .BindDateTime(":pCutoff", cutoff);
        // The && skips the second UPDATE when the first fails, so the transaction fails and
        // `*finished` is left unchanged.
        return waited.Exec(&queued, failure) && silent.Exec(&unreported, failure);
      },
      error);
  if (!done) return false;
  *finished = queued + unreported;
  return true;
}

bool MessageStore::LoadUserState(int32_t user_id, int limit, std::vector<OutgoingMessage>* messages,
                                 DbError* error) {
  SqlQuery query(connection_, std::string("SELECT ") + kOutgoingColumns +
                                  " FROM SMS_OUT WHERE USER_ID=:pUser AND CONFIRMED=0"
                                  " ORDER BY ID LIMIT :pLimit");
  query.BindInt(":pUser", user_id).BindInt(":pLimit", limit);
  return ReadAll(query, ReadOutgoing, messages, error);
}

bool MessageStore::ConfirmFinished(int32_t user_id, std::span<const int64_t> ids,
                                   DbError* error) {
  return connection_.InTransaction(
      [&](DbError* failure) {
        // PROCESS>=finished accepts finished and delivered rows; IDs that are unfinished or belong
        // to another user match nothing and are skipped without error.
        SqlQuery confirm(connection_,
                         "UPDATE SMS_OUT SET CONFIRMED=1"
                         " WHERE ID=:pID AND USER_ID=:pUser AND PROCESS>=:pFinished");
        confirm.BindInt(":pUser", user_id).BindInt(":pFinished", out_process::kFinished);
        for (int64_t id : ids) {
          if (!confirm.BindInt(":pID", IdParam(id)).Exec(failure)) return false;
        }
        return true;
      },
      error);
}
