// Reading and writing single rows of the message tables, shared by the store's outgoing,
// incoming and submit halves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sql_query.h"
#include "gateway/common/message_records.h"

/// Columns of SMS_OUT that ReadOutgoing reads.
inline constexpr const char* kOutgoingColumns =
    "ID, USER_ID, PHONE, SMS_TEXT, GROUP_ID, GROUP_COUNT, GROUP_INDEX, ORIGIN, ACTION_ID,"
    " RULE_ID, THREAD_ID, MODULE_ID, PROCESS, ERRCODE, ERRMSG, HANDLE, TIME_CREATED,"
    " TIME_SENT, TIME_DONE";

/// Columns of SMS_IN that ReadIncoming reads, qualified by the alias M.
inline constexpr const char* kIncomingColumns =
    "M.ID, M.PHONE, M.SMS_TEXT, M.SC_PHONE, M.SC_TIME, M.TIME_RECEIVED, M.THREAD_ID,"
    " M.MODULE_ID, M.GROUP_ID, M.GROUP_COUNT, M.GROUP_INDEX, M.RULE_ID, M.STATE";

/// The outgoing message in the current row of `query` (selected with kOutgoingColumns).
OutgoingMessage ReadOutgoing(const SqlQuery& query);

/// The received message in the current row of `query` (selected with kIncomingColumns).
IncomingMessage ReadIncoming(const SqlQuery& query);

/// A message identifier as the 32-bit integer the key columns hold.
int32_t IdParam(int64_t id);

/// `insert` (an INSERT into a table whose key the database assigns) made to hand back the
/// new key, for RunInsert.
std::string InsertReturningKey(DbEngine engine, std::string_view insert);

/// Runs `insert`, prepared from InsertReturningKey's text, and puts the key of the new row
/// into `*id`.
bool RunInsert(DbConnection& connection, SqlQuery& insert, int64_t* id, DbError* error);

/// Inserts `message` into SMS_OUT as queued, not confirmed and without a handle, made at
/// `time_created`; puts the key the database gave it into `*id`.
bool InsertOutgoing(DbConnection& connection, const OutgoingMessage& message,
                    double time_created, int64_t* id, DbError* error);

/// Runs `query` and appends every row, read by `read`, to `*rows`.
template <typename Row, typename Reader>
bool ReadAll(SqlQuery& query, Reader read, std::vector<Row>* rows, DbError* error) {
  if (!query.Exec(error)) return false;
  while (query.Next()) rows->push_back(read(query));
  return true;
}
