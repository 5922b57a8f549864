/*
 * Converts between query rows and the message records: the two readers fill OutgoingMessage and
 * IncomingMessage column by column from the current row, and the insert helpers add an SMS_OUT row
 * and fetch the key the database gave it. InsertReturningKey and RunInsert belong together,
 * because the text the first builds decides where RunInsert finds the key: in the INSERT's own
 * result on PostgreSQL, otherwise through a separate last_insert_rowid() query on the same
 * connection.
 */
#include "gateway/store/message_rows.h"

namespace {

// The cast keeps only the low 8 bits of the column's integer; a stored 300, for example, would
// read back as 44.
uint8_t Octet(const SqlQuery& query, std::string_view column) {
  return static_cast<uint8_t>(query.Int(column));
}

// Advances to the first result row and takes its ID column; an empty result becomes an error, so a
// caller never gets true with `*id` unset.
bool ReadKey(SqlQuery& query, int64_t* id, DbError* error) {
  if (!query.Next()) {
    *error = DbErrorFromText("The database gave the new row no key.");
    return false;
  }
  *id = query.Int64("ID");
  return true;
}

}  // namespace

OutgoingMessage ReadOutgoing(const SqlQuery& query) {
  OutgoingMessage message;
  message.id = query.Int64("ID");
  message.user_id = query.Int("USER_ID");
  message.phone = query.Text("PHONE");
  message.text = query.Text("SMS_TEXT");
  message.group_id = Octet(query, "GROUP_ID");
  message.group_count = Octet(query, "GROUP_COUNT");
  message.group_index = Octet(query, "GROUP_INDEX");
  message.origin = static_cast<MessageOrigin>(query.Int("ORIGIN"));
  message.action_id = query.Int("ACTION_ID");
  message.rule_id = query.Int("RULE_ID");
  message.thread_id = query.Int("THREAD_ID");
  message.module_id = query.Int("MODULE_ID");
  message.process = query.Int("PROCESS");
  message.errcode = query.Int("ERRCODE");
  message.errmsg = query.Text("ERRMSG");
  message.handle = query.Int("HANDLE");
  // Only TIME_CREATED gets a fallback of 0; TIME_SENT and TIME_DONE stay empty optionals while the
  // message has not reached those steps.
  message.time_created = query.DateTime("TIME_CREATED").value_or(0);
  message.time_sent = query.DateTime("TIME_SENT");
  message.time_done = query.DateTime("TIME_DONE");
  return message;
}

IncomingMessage ReadIncoming(const SqlQuery& query) {
  IncomingMessage message;
  message.id = query.Int64("ID");
  message.phone = query.Text("PHONE");
  message.text = query.Text("SMS_TEXT");
  message.sc_phone = query.Text("SC_PHONE");
  message.sc_time = query.DateTime("SC_TIME");
  message.time_received = query.DateTime("TIME_RECEIVED").value_or(0);
  message.thread_id = query.Int("THREAD_ID");
  message.module_id = query.Int("MODULE_ID");
  message.group_id = Octet(query, "GROUP_ID");
  message.group_count = Octet(query, "GROUP_COUNT");
  message.group_index = Octet(query, "GROUP_INDEX");
  message.rule_id = query.Int("RULE_ID");
  message.state = query.Int("STATE");
  return message;
}

int32_t IdParam(int64_t id) { return static_cast<int32_t>(id); }

// PostgreSQL returns the key with the INSERT; the SQLite driver drops rows an INSERT
// returns, so the key is asked for afterwards on the same connection.
std::string InsertReturningKey(DbEngine engine, std::string_view insert) {
  std::string statement(insert);
  // On PostgreSQL "INSERT INTO SMS_OUT (...) VALUES (...)" becomes "... VALUES (...) RETURNING
  // ID"; on any other engine the text is returned unchanged.
  if (engine == DbEngine::PostgreSQL) statement += " RETURNING ID";
  return statement;
}

bool RunInsert(DbConnection& connection, SqlQuery& insert, int64_t* id, DbError* error) {
  if (!insert.Exec(error)) return false;
  // The PostgreSQL INSERT carries RETURNING ID, so its own result holds the key.
  if (connection.Engine() == DbEngine::PostgreSQL) return ReadKey(insert, id, error);
  // last_insert_rowid() reports the row most recently inserted on this connection, so it must run
  // right after the INSERT, before anything else inserts on it.
  SqlQuery last(connection, "SELECT last_insert_rowid() AS ID");
  return last.Exec(error) && ReadKey(last, id, error);
}

bool InsertOutgoing(DbConnection& connection, const OutgoingMessage& message,
                    double time_created, int64_t* id, DbError* error) {
  // ERRCODE, ERRMSG and CONFIRMED are literals, and PROCESS, HANDLE and TIME_CREATED come from
  // constants and the argument, so the message's own values for these fields are ignored.
  SqlQuery insert(connection, InsertReturningKey(connection.Engine(),
                  "INSERT INTO SMS_OUT (USER_ID, PHONE, SMS_TEXT, GROUP_ID, GROUP_COUNT,"
                  " GROUP_INDEX, ORIGIN, ACTION_ID, RULE_ID, THREAD_ID, MODULE_ID, PROCESS,"
                  " ERRCODE, ERRMSG, HANDLE, TIME_CREATED, CONFIRMED)"
                  " VALUES (:pUser, :pPhone, :pText, :pGroupId, :pGroupCount, :pGroupIndex,"
                  " :pOrigin, :pAction, :pRule, :pThread, :pModule, :pProcess, 0, '', :pHandle,"
                  " :pCreated, 0)"));
  insert.BindInt(":pUser", message.user_id)
      .BindText(":pPhone", message.phone)
      .BindMemo(":pText", message.text)
      .BindInt(":pGroupId", message.group_id)
      .BindInt(":pGroupCount", message.group_count)
      .BindInt(":pGroupIndex", message.group_index)
      .BindInt(":pOrigin", static_cast<int32_t>(message.origin))
      .BindInt(":pAction", message.action_id)
      .BindInt(":pRule", message.rule_id)
      .BindInt(":pThread", message.thread_id)
      .BindInt(":pModule", message.module_id)
      .BindInt(":pProcess", out_process::kQueued)
      .BindInt(":pHandle", kNoHandle)
      .BindDateTime(":pCreated", time_created);
  return RunInsert(connection, insert, id, error);
}
