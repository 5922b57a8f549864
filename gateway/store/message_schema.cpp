// SMS_SUBMIT: sending messages through the database
// --------------------------------------------------
// Another application sends a message by inserting one row into SMS_SUBMIT; when the
// messages service has SMSSendFromDB set, the gateway looks at the table every
// SMSSendFromDBTime seconds, moves each row into its outgoing queue and deletes it from
// SMS_SUBMIT in the same transaction. Send each part of a long text as its own row.
//
//   ID            assigned by the database; leave it out of the INSERT
//   PHONE         destination number, at most 40 characters (required)
//   SMS_TEXT      message text (required; may be empty)
//   USER_NAME     optional: NAME of an SMS_USERS row whose send rules and state list the
//                 message joins; empty, NULL or an unknown name means no user
//   TIME_CREATED  optional: when the message was made; the send time-out counts from it.
//                 NULL means the moment the gateway takes the row
//
// Example: INSERT INTO SMS_SUBMIT (PHONE, SMS_TEXT, USER_NAME)
//          VALUES ('+79161234567', 'Backup finished', 'web')
//
// The application follows what became of the message through SMS_OUT (ORIGIN 3): PROCESS
// 0 queued, 1 being sent, 2 finished (ERRCODE 0 sent without a report, otherwise the
// failure), 3 delivered.

#include "gateway/store/message_schema.h"

#include "db/config_schema.h"

#include <array>
#include <string_view>

namespace {

// Booleans SMALLINT, date-times TIMESTAMP, message texts TEXT, as in the configuration
// tables. Lengths are checked on every engine so that a value too long fails everywhere.
constexpr std::array<std::string_view, 9> kStatements = {
    "CREATE TABLE SMS_OUT (ID %KEY%, USER_ID INTEGER NOT NULL,"
    " PHONE VARCHAR(40) NOT NULL CHECK (LENGTH(PHONE) <= 40), SMS_TEXT TEXT NOT NULL,"
    " GROUP_ID SMALLINT NOT NULL, GROUP_COUNT SMALLINT NOT NULL,"
    " GROUP_INDEX SMALLINT NOT NULL, ORIGIN INTEGER NOT NULL, ACTION_ID INTEGER NOT NULL,"
    " RULE_ID INTEGER NOT NULL, THREAD_ID INTEGER NOT NULL, MODULE_ID INTEGER NOT NULL,"
    " PROCESS INTEGER NOT NULL, ERRCODE INTEGER NOT NULL, ERRMSG TEXT,"
    " HANDLE INTEGER NOT NULL, TIME_CREATED TIMESTAMP NOT NULL, TIME_SENT TIMESTAMP,"
    " TIME_DONE TIMESTAMP, CONFIRMED SMALLINT NOT NULL)",
    "CREATE TABLE SMS_IN (ID %KEY%,"
    " PHONE VARCHAR(40) NOT NULL CHECK (LENGTH(PHONE) <= 40), SMS_TEXT TEXT NOT NULL,"
    " SC_PHONE VARCHAR(40) CHECK (LENGTH(SC_PHONE) <= 40), SC_TIME TIMESTAMP,"
    " TIME_RECEIVED TIMESTAMP NOT NULL, THREAD_ID INTEGER NOT NULL,"
    " MODULE_ID INTEGER NOT NULL, GROUP_ID SMALLINT NOT NULL,"
    " GROUP_COUNT SMALLINT NOT NULL, GROUP_INDEX SMALLINT NOT NULL,"
    " RULE_ID INTEGER NOT NULL, STATE INTEGER NOT NULL)",
    "CREATE TABLE SMS_IN_USERS (MESSAGE_ID INTEGER NOT NULL, USER_ID INTEGER NOT NULL,"
    " TAKEN SMALLINT NOT NULL, PRIMARY KEY (MESSAGE_ID, USER_ID))",
    "CREATE TABLE SMS_SUBMIT (ID %KEY%,"
    " PHONE VARCHAR(40) NOT NULL CHECK (LENGTH(PHONE) <= 40), SMS_TEXT TEXT NOT NULL,"
    " USER_NAME VARCHAR(100) CHECK (LENGTH(USER_NAME) <= 100), TIME_CREATED TIMESTAMP)",
    "CREATE INDEX SMS_OUT_PROCESS ON SMS_OUT (PROCESS)",
    "CREATE INDEX SMS_OUT_USER ON SMS_OUT (USER_ID, CONFIRMED)",
    "CREATE INDEX SMS_OUT_REPORT ON SMS_OUT (THREAD_ID, HANDLE, PROCESS)",
    "CREATE INDEX SMS_IN_STATE ON SMS_IN (STATE)",
    "CREATE INDEX SMS_IN_USERS_USER ON SMS_IN_USERS (USER_ID, TAKEN)",
};

}  // namespace

std::vector<std::string> MessageSchemaStatements(DbEngine engine) {
  std::vector<std::string> statements;
  for (std::string_view text : kStatements) statements.push_back(WithAutoKeys(text, engine));
  return statements;
}
