// The gateway's durable message tables: the outgoing queue with the state of every message,
// the received messages with their deliveries to users, and the table other applications
// fill to submit messages through the database. Every method is one transaction on the
// caller's connection, so that what it reports as stored survives a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/db_connection.h"
#include "gateway/common/message_records.h"
// LocalDayCountNow: the time base of every date-time the store writes and of the cutoffs its
// callers compute.
#include "platform/day_count.h"

class MessageStore {
 public:
  /// Works on `connection`, which belongs to the calling thread.
  explicit MessageStore(DbConnection& connection);

  // --- Outgoing ---------------------------------------------------------------------------

  /// Stores `messages` with process 0 and the current time in one transaction and sets
  /// their `id`s. Messages of origin Client add their count to the user's TOTAL_SEND.
  bool Enqueue(std::span<OutgoingMessage> messages, DbError* error);

  /// The oldest queued messages (process 0) with an ID above `after_id`, at most `limit`, so
  /// that a caller can page past messages meant for other devices.
  bool LoadQueued(int limit, std::vector<OutgoingMessage>* messages, DbError* error,
                  int64_t after_id = 0);

  /// Messages not finished yet (queued, or with a device and awaiting their report), oldest
  /// first, at most `limit`.
  bool LoadUnfinished(int limit, std::vector<OutgoingMessage>* messages, DbError* error);

  /// Claims queued message `id` for a device's module (process 1, no handle yet). False
  /// in `*claimed` when another device took it first or it is no longer queued.
  bool Claim(int64_t id, int32_t thread_id, int32_t module_id, int32_t rule_id, bool* claimed,
             DbError* error);

  /// Stores what the device said of a claimed message: accepted (`errcode` 0: process 1,
  /// its handle and the time sent, awaiting the report) or refused (process 2, the code,
  /// the agent's text and the time done).
  bool StoreSendResult(int64_t id, int32_t errcode, int32_t handle, const std::string& errmsg,
                       DbError* error);

  /// Finishes the most recently sent message of device `thread_id` that awaits a report
  /// with `handle`: delivered (process 3) when `status` is 0, otherwise process 2 with
  /// `errcode` and `errmsg`. `*matched` tells whether there was such a message.
  bool ApplyStatusReport(int32_t thread_id, int32_t handle, int32_t status, int32_t errcode,
                         const std::string& errmsg, bool* matched, DbError* error);

  /// Messages claimed but never answered (the gateway stopped while a device had them) go
  /// back to the queue. Run once at start.
  bool RequeueUnanswered(DbError* error);

  /// Puts claimed message `id` back into the queue when its device vanished before the
  /// network saw it (still without a handle); an answered message is left alone.
  bool Unclaim(int64_t id, DbError* error);

  /// Queued messages older than `cutoff` (a day count) are finished with `errcode`; accepted
  /// messages whose report did not come since `cutoff` are finished with errcode 0. Returns
  /// the number of messages finished in `*finished`.
  bool ExpireOlderThan(double cutoff, int32_t queue_errcode, int* finished, DbError* error);

  /// A user's messages not yet confirmed, oldest first, at most `limit`.
  bool LoadUserState(int32_t user_id, int limit, std::vector<OutgoingMessage>* messages, DbError* error);

  /// Removes from the user's state list the finished messages (process 2 or more) among
  /// `ids`; others' and unfinished ones stay.
  bool ConfirmFinished(int32_t user_id, std::span<const int64_t> ids, DbError* error);

  /// Moves up to `limit` rows that other applications put into SMS_SUBMIT into SMS_OUT
  /// (origin Database; the user named by USER_NAME, or 0), in one transaction. A row whose
  /// PHONE is a phone number (core/phone_number.h) is queued; any other is finished at once
  /// with GATEWAY_E_BAD_PHONE and never reaches a device. `*queued` and `*refused` count
  /// them.
  bool TakeSubmitted(int limit, int* queued, int* refused, DbError* error);

  // --- Incoming ---------------------------------------------------------------------------

  /// Stores a received message: a part of a long message (group_count > 1) waits for the
  /// others, anything else is ready for the rules. Sets `message.id` and `message.state`; a
  /// `time_received` of 0 becomes the current time.
  bool StoreReceived(IncomingMessage& message, DbError* error);

  /// All parts that wait for the rest of their message.
  bool LoadWaitingParts(std::vector<IncomingMessage>* parts, DbError* error);

  /// Replaces the parts `part_ids` by `joined` (ready for the rules) in one transaction and
  /// sets `joined.id`. Fails, storing nothing, when one of the parts no longer waits.
  bool JoinParts(std::span<const int64_t> part_ids, IncomingMessage& joined, DbError* error);

  /// Gives up waiting for the rest: the parts become ready for the rules as they are.
  bool ReleaseParts(std::span<const int64_t> part_ids, DbError* error);

  /// Received messages whose rules are due, oldest first, at most `limit`.
  bool LoadReady(int limit, std::vector<IncomingMessage>* messages, DbError* error);

  /// Records that the rules were applied to message `id`: the rule that handled it and the
  /// users it is delivered to (each once), in one transaction. A message already handled
  /// is left as it is.
  bool Deliver(int64_t id, int32_t rule_id, std::span<const int32_t> user_ids, DbError* error);

  /// The user's delivered messages not yet taken, oldest first, at most `limit`.
  bool LoadUserIncoming(int32_t user_id, int limit, std::vector<IncomingMessage>* messages,
                        DbError* error);

  /// Marks the user's own messages among `ids` as taken and adds their number to the
  /// user's TOTAL_RECV.
  bool ConfirmIncoming(int32_t user_id, std::span<const int64_t> ids, DbError* error);

  // --- Upkeep -----------------------------------------------------------------------------

  /// Removes finished outgoing and taken incoming messages older than `cutoff`; with
  /// `include_untaken` also incoming messages nobody took.
  bool DeleteOlderThan(double cutoff, bool include_untaken, int* deleted, DbError* error);

 private:
  DbConnection& connection_;
};
