// The tables of the configuration database and the rows it must hold before the
// configuration utility or the gateway use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db_connection.h"

/// `statement` with each "%KEY%" replaced by `engine`'s column definition of a key the
/// database assigns (INTEGER PRIMARY KEY AUTOINCREMENT, or SERIAL PRIMARY KEY).
std::string WithAutoKeys(std::string_view statement, DbEngine engine);

/// The CREATE TABLE and CREATE INDEX statements for `engine`. The text is the same on every
/// engine except for the columns whose keys the database assigns.
std::vector<std::string> ConfigSchemaStatements(DbEngine engine);

/// Thread identifiers and types the gateway reserves.
namespace reserved_thread {
inline constexpr int kKernel = 1;     // carries LogLevel
inline constexpr int kDevices = 3;    // parent of every device thread
inline constexpr int kNetwork = 4;    // carries TCPIPPort
inline constexpr int kSendQueue = 5;  // carries SendMsgMaxTime
inline constexpr int kDeviceType = 5;
inline constexpr int kMessagesServiceType = 7;
inline constexpr int kClientServiceType = 8;
inline constexpr int kScheduleServiceType = 9;
inline constexpr int kFirstServiceType = 7;
inline constexpr int kLastServiceType = 14;
}  // namespace reserved_thread

/// The name of user 1, the administrator account every database has.
inline constexpr const char* kAdministratorName = "SMS";

/// Inserts the reserved rows into an empty schema: the version row `database_version`, the
/// fixed and service threads, the parameter catalogue with its defaults, rule 1 of both rule
/// tables and user 1 with `administrator_password`. Runs inside the caller's transaction.
bool InsertReservedRows(DbConnection& connection, const std::string& database_version,
                        const std::string& administrator_password, DbError* error);
