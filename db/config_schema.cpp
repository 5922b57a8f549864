/*
 * Produces the configuration schema's DDL and fills a new schema with its reserved rows.
 * ConfigSchemaStatements passes each fixed statement through WithAutoKeys, which puts the engine's
 * self-numbering key where the %KEY% mark stands. InsertReservedRows then writes the version row,
 * the threads from kThreads, the attribute catalogue and its defaults from kAttributes, and the
 * default rules and administrator. It stops at the first failed statement, with the reason in
 * *error. No transaction is opened here, so undoing a partial fill is up to the caller's.
 */
#include "db/config_schema.h"

#include <array>
#include <string_view>

#include "db/sql_query.h"

namespace {

// Booleans are SMALLINT 0/1 (a BOOLEAN column would break "BLANK=0" on one engine), date-times
// TIMESTAMP, the task period a DOUBLE PRECISION day count, long texts TEXT. Lengths are
// checked on every engine so that a value too long fails the same way everywhere.
constexpr std::array<std::string_view, 20> kTables = {
    "CREATE TABLE VERSIONS (TASK VARCHAR(40) NOT NULL PRIMARY KEY,"
    " VERSION VARCHAR(20) NOT NULL)",
    "CREATE TABLE THREADS (SETUP_ID INTEGER NOT NULL, ID INTEGER NOT NULL PRIMARY KEY,"
    " TYPE_ID INTEGER NOT NULL,"
    " NAME VARCHAR(100) NOT NULL CHECK (LENGTH(NAME) <= 100),"
    " PARENT_ID INTEGER NOT NULL, THREAD_NO INTEGER NOT NULL, TH_ENABLED INTEGER NOT NULL)",
    "CREATE TABLE TH_ATTRIBUTES (ID INTEGER NOT NULL PRIMARY KEY, NAME CHAR(40) NOT NULL,"
    " ATTR_TYPE_ID INTEGER NOT NULL)",
    "CREATE TABLE TH_OPTIONS (TYPE_ID INTEGER NOT NULL, ATTR_ID INTEGER NOT NULL,"
    " VALUE_INT INTEGER, VALUE_CHAR TEXT, PRIMARY KEY (TYPE_ID, ATTR_ID))",
    "CREATE TABLE TH_PARAMETERS (SETUP_ID INTEGER NOT NULL, THREAD_ID INTEGER NOT NULL,"
    " ATTR_ID INTEGER NOT NULL, TYPE_ID INTEGER NOT NULL, VALUE_INT INTEGER, VALUE_CHAR TEXT,"
    " PRIMARY KEY (SETUP_ID, THREAD_ID, ATTR_ID))",
    "CREATE TABLE SMS_MODULES (ID %KEY%, THREAD_ID INTEGER NOT NULL, NUM INTEGER NOT NULL,"
    " NAME VARCHAR(100) CHECK (LENGTH(NAME) <= 100), ENABLED SMALLINT NOT NULL,"
    " BLANK SMALLINT NOT NULL,"
    " SMSC_PHONE VARCHAR(40) CHECK (LENGTH(SMSC_PHONE) <= 40))",
    "CREATE TABLE SMS_SEND_RULES (ID %KEY%,"
    " NAME VARCHAR(100) NOT NULL UNIQUE CHECK (LENGTH(NAME) <= 100),"
    " PREFIX VARCHAR(50) NOT NULL CHECK (LENGTH(PREFIX) <= 50), ENABLED SMALLINT NOT NULL)",
    "CREATE TABLE SMS_RECV_RULES (ID %KEY%,"
    " NAME VARCHAR(100) NOT NULL UNIQUE CHECK (LENGTH(NAME) <= 100),"
    " PREFIX VARCHAR(50) NOT NULL CHECK (LENGTH(PREFIX) <= 50),"
    " BODY VARCHAR(255) NOT NULL CHECK (LENGTH(BODY) <= 255), ENABLED SMALLINT NOT NULL)",
    "CREATE TABLE SMS_USERS (ID %KEY%,"
    " NAME VARCHAR(100) NOT NULL UNIQUE CHECK (LENGTH(NAME) <= 100),"
    " TITLE VARCHAR(255) CHECK (LENGTH(TITLE) <= 255),"
    " PASSWORD VARCHAR(51) NOT NULL CHECK (LENGTH(PASSWORD) <= 51),"
    " ENABLED SMALLINT NOT NULL, RIGHTS INTEGER, LAST_LOGIN TIMESTAMP,"
    " TOTAL_SEND INTEGER NOT NULL DEFAULT 0, TOTAL_RECV INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE SMS_USERS_RULES (RULE_ID INTEGER NOT NULL, USER_ID INTEGER NOT NULL,"
    " DIRECTION INTEGER NOT NULL, ORDER_NUM INTEGER NOT NULL)",
    "CREATE TABLE SMS_MODULES_RULES (RULE_ID INTEGER NOT NULL, MODULE_ID INTEGER NOT NULL,"
    " DIRECTION INTEGER NOT NULL, ORDER_NUM INTEGER NOT NULL)",
    "CREATE TABLE SMS_ACTIONS_RULES (RULE_ID INTEGER NOT NULL, ACTION_ID INTEGER NOT NULL,"
    " DIRECTION INTEGER NOT NULL)",
    "CREATE TABLE SMS_ACTIONS_TASKS (TASK_ID INTEGER NOT NULL, ACTION_ID INTEGER NOT NULL)",
    "CREATE TABLE SMS_ACTIONS (ID %KEY%,"
    " NAME VARCHAR(100) NOT NULL UNIQUE CHECK (LENGTH(NAME) <= 100),"
    " CLASS_ID_STR VARCHAR(38) NOT NULL CHECK (LENGTH(CLASS_ID_STR) <= 38), CFG_STR TEXT,"
    " ENABLED SMALLINT NOT NULL, EXEC_TIME INTEGER NOT NULL)",
    "CREATE TABLE SMS_TASKS (ID %KEY%,"
    " NAME VARCHAR(100) NOT NULL UNIQUE CHECK (LENGTH(NAME) <= 100),"
    " TYPE_ID INTEGER NOT NULL, DATE_START TIMESTAMP, DATE_STOP TIMESTAMP,"
    " TASK_TIME DOUBLE PRECISION, TASK_DAY INTEGER NOT NULL, ENABLED SMALLINT NOT NULL)",
    "CREATE INDEX SMS_MODULES_THREAD ON SMS_MODULES (THREAD_ID)",
    "CREATE INDEX SMS_USERS_RULES_RULE ON SMS_USERS_RULES (RULE_ID, DIRECTION)",
    "CREATE INDEX SMS_USERS_RULES_USER ON SMS_USERS_RULES (USER_ID, DIRECTION)",
    "CREATE INDEX SMS_MODULES_RULES_RULE ON SMS_MODULES_RULES (RULE_ID, DIRECTION)",
    "CREATE INDEX SMS_MODULES_RULES_MODULE ON SMS_MODULES_RULES (MODULE_ID, DIRECTION)",
};

// Any engine other than PostgreSQL, DbEngine::Other included, gets the AUTOINCREMENT form.
std::string_view AutoKey(DbEngine engine) {
  return engine == DbEngine::PostgreSQL ? "SERIAL PRIMARY KEY"
                                        : "INTEGER PRIMARY KEY AUTOINCREMENT";
}

// One THREADS row as InsertThreads binds it. SETUP_ID is always 1 and THREAD_NO is the row's
// position in kThreads, so neither is kept here.
struct ThreadRow {
  int id;
  int type_id;
  const char* name;
  int parent_id;
};

// Ids 1, 3, 4 and 5 come from reserved_thread, and rows 7 to 14 use one number for both id and
// type. The send queue has id 5 but type 6. Every row except the kernel has parent 1. The order
// matters because it sets THREAD_NO.
constexpr std::array<ThreadRow, 12> kThreads = {{
    {reserved_thread::kKernel, 1, "Kernel", 0},
    {reserved_thread::kDevices, 3, "Devices", 1},
    {reserved_thread::kNetwork, 4, "Network", 1},
    {reserved_thread::kSendQueue, 6, "Send queue", 1},
    {7, 7, "SMS messages", 1},
    {8, 8, "SMS clients", 1},
    {9, 9, "Schedule", 1},
    {10, 10, "HTTP", 1},
    {11, 11, "SMTP", 1},
    {12, 12, "POP3", 1},
    {13, 13, "State monitor", 1},
    {14, 14, "Statistics and reports", 1},
}};

// Services this build carries out start enabled; the others stay off until they exist.
bool StartsEnabled(const ThreadRow& thread) {
  // Type ids up to 9 start enabled: Kernel, Devices, Network, Send queue, SMS messages, SMS
  // clients and Schedule. Types 10 to 14 (HTTP through Statistics and reports) get TH_ENABLED 0.
  return thread.type_id <= reserved_thread::kScheduleServiceType;
}

// Values for TH_ATTRIBUTES.ATTR_TYPE_ID.
constexpr int kIntegerAttribute = 1;
constexpr int kTextAttribute = 2;

// One entry of the parameter catalogue. A non-zero default_type_id also adds a TH_OPTIONS row
// keyed by that type and this id, holding default_int.
struct Attribute {
  int id;
  const char* name;
  int attr_type_id;
  int default_type_id;  // thread type whose default it has; 0 for none
  int default_int;
};

// Entries 2 to 4, the device texts, have no default and get no TH_OPTIONS row; the other ten have
// integer defaults. The default_type_id values match kThreads' type column: 1 is Kernel, 4
// Network, 6 Send queue, 7 SMS messages and 8 SMS clients.
constexpr std::array<Attribute, 13> kAttributes = {{
    {1, "LogLevel", kIntegerAttribute, 1, 254},
    {2, "DeviceName", kTextAttribute, 0, 0},
    {3, "DeviceCLSID", kTextAttribute, 0, 0},
    {4, "DeviceParameters", kTextAttribute, 0, 0},
    {5, "TCPIPPort", kIntegerAttribute, 4, 20002},
    {6, "SMSSendMaxPartMsg", kIntegerAttribute, 8, 5},
    {7, "SMSSendFromDB", kIntegerAttribute, 7, 0},
    {8, "SMSSendFromDBTime", kIntegerAttribute, 7, 10},
    {9, "SMSSendTimeout", kIntegerAttribute, 7, 1440},
    {10, "SMSSaveTime", kIntegerAttribute, 7, 0},
    {11, "SMSSaveDelUnreaded", kIntegerAttribute, 7, 0},
    {12, "SMSRecvConcatTimeout", kIntegerAttribute, 7, 300},
    {13, "SendMsgMaxTime", kIntegerAttribute, 6, 1440},
}};

// One statement is prepared once and rebound for each row, so each Exec sees the current row's
// values. The first failure ends the loop, and the rows already inserted are left to the caller's
// transaction.
bool InsertThreads(DbConnection& connection, DbError* error) {
  SqlQuery insert(connection,
                  "INSERT INTO THREADS (SETUP_ID,ID,TYPE_ID,NAME,PARENT_ID,THREAD_NO,TH_ENABLED)"
                  " VALUES (1,:pID,:pTypeID,:pName,:pParentID,:pNo,:pEnabled)");
  int thread_no = 0;
  for (const ThreadRow& thread : kThreads) {
    // THREAD_NO counts from 1 in table order, so Kernel is 1 and Statistics and reports is 12.
    insert.BindInt(":pID", thread.id)
        .BindInt(":pTypeID", thread.type_id)
        .BindText(":pName", thread.name)
        .BindInt(":pParentID", thread.parent_id)
        .BindInt(":pNo", ++thread_no)
        .BindInt(":pEnabled", StartsEnabled(thread) ? 1 : 0);
    if (!insert.Exec(error)) return false;
  }
  return true;
}

// Each attribute row is inserted before its default, so a failure never leaves a default without
// its attribute. VALUE_CHAR of every default is a single space.
bool InsertAttributes(DbConnection& connection, DbError* error) {
  SqlQuery attribute(connection,
                     "INSERT INTO TH_ATTRIBUTES (ID,NAME,ATTR_TYPE_ID) VALUES (:pID,:pName,:pType)");
  SqlQuery option(connection,
                  "INSERT INTO TH_OPTIONS (TYPE_ID,ATTR_ID,VALUE_INT,VALUE_CHAR)"
                  " VALUES (:pTypeID,:pAttrID,:pValueInt,' ')");
  for (const Attribute& entry : kAttributes) {
    attribute.BindInt(":pID", entry.id).BindText(":pName", entry.name)
        .BindInt(":pType", entry.attr_type_id);
    if (!attribute.Exec(error)) return false;
    // DeviceName, DeviceCLSID and DeviceParameters stop here.
    if (entry.default_type_id == 0) continue;
    option.BindInt(":pTypeID", entry.default_type_id).BindInt(":pAttrID", entry.id)
        .BindInt(":pValueInt", entry.default_int);
    if (!option.Exec(error)) return false;
  }
  return true;
}

bool InsertDefaultRulesAndUser(DbConnection& connection, const std::string& password,
                               DbError* error) {
  // Inserted without an ID so that each table's own numbering hands out 1 and goes on
  // from there.
  SqlQuery send_rule(connection, "INSERT INTO SMS_SEND_RULES (NAME,PREFIX,ENABLED)"
                                 " VALUES ('Default','*',1)");
  SqlQuery recv_rule(connection, "INSERT INTO SMS_RECV_RULES (NAME,PREFIX,BODY,ENABLED)"
                                 " VALUES ('Default','*','*',1)");
  SqlQuery user(connection, "INSERT INTO SMS_USERS (NAME,TITLE,PASSWORD,ENABLED,RIGHTS)"
                            " VALUES (:pName,' ',:pPassword,1,1)");
  // The stored password is the given one with '*' in front, so "abc" is stored as "*abc". TITLE is
  // a single space.
  user.BindText(":pName", kAdministratorName).BindText(":pPassword", "*" + password);
  // The three inserts run in this order, and && stops at the first one that fails, leaving its
  // reason in *error.
  return send_rule.Exec(error) && recv_rule.Exec(error) && user.Exec(error);
}

}  // namespace

// The search starts again from the beginning after each replacement. This ends because neither
// replacement text contains %KEY%. A statement without the mark comes back unchanged.
std::string WithAutoKeys(std::string_view statement, DbEngine engine) {
  constexpr std::string_view kKeyMark = "%KEY%";
  std::string text(statement);
  for (auto at = text.find(kKeyMark); at != std::string::npos; at = text.find(kKeyMark)) {
    text.replace(at, kKeyMark.size(), AutoKey(engine));
  }
  return text;
}

// Statements come out in kTables order: the 15 tables first, then the 5 indexes, so each table
// exists before its index is created.
std::vector<std::string> ConfigSchemaStatements(DbEngine engine) {
  std::vector<std::string> statements;
  for (std::string_view table : kTables) statements.push_back(WithAutoKeys(table, engine));
  return statements;
}

bool InsertReservedRows(DbConnection& connection, const std::string& database_version,
                        const std::string& administrator_password, DbError* error) {
  // TASK is the literal 'DATABASE', the key that ReadDatabaseVersion looks up.
  SqlQuery version(connection, "INSERT INTO VERSIONS (TASK,VERSION) VALUES ('DATABASE',:pVersion)");
  version.BindText(":pVersion", database_version);
  return version.Exec(error) && InsertThreads(connection, error) &&
         InsertAttributes(connection, error) &&
         InsertDefaultRulesAndUser(connection, administrator_password, error);
}
