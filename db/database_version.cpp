/*
 * Reads the schema version from the VERSIONS row keyed 'DATABASE' and accepts or refuses a
 * configuration connection by it.
 */
#include "db/database_version.h"

#include "db/sql_query.h"

bool ReadDatabaseVersion(DbConnection& connection, std::string* version, DbError* error) {
  SqlQuery query(connection, "SELECT VERSION FROM VERSIONS WHERE TASK='DATABASE'");
  if (!query.Exec(error)) return false;
  // An empty result, as opposed to a failed query, means the table exists but holds no such row.
  if (!query.Next()) {
    *error = DbErrorFromText("The database has no version row: it was not made for TELVANE.");
    return false;
  }
  *version = query.TrimmedText("VERSION");
  return true;
}

std::unique_ptr<DbConnection> ConnectToConfiguration(const ConnectionSettings& settings,
                                                     const std::string& expected_version,
                                                     DbError* error) {
  auto connection = DbConnection::Open(settings, error);
  if (!connection) return nullptr;
  std::string version;
  if (!ReadDatabaseVersion(*connection, &version, error)) return nullptr;
  // The trimmed text must equal expected_version exactly. On a mismatch the connection is released
  // when it goes out of scope.
  if (version != expected_version) {
    *error = DbErrorFromText(kVersionMismatchText);
    return nullptr;
  }
  return connection;
}
