/*
 * Prepares the configuration database a request names and reports what happened. For a SQLite
 * request, the file is created with owner-only permissions, and a user ODBC data source entry for
 * it is written before any connection is opened. If a VERSIONS table already exists, the database
 * is only checked: its recorded version must equal the one this program needs. Otherwise every
 * schema statement and the reserved rows are written inside one transaction. The result carries
 * the outcome, the version, any error and a password generated when none was given.
 */
#include "gateway/init_db.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "db/config_schema.h"
#include "db/database_version.h"
#include "db/odbc_ini.h"
#include "db/sql_query.h"
#include "gateway/random_password.h"

namespace {

// The file is created before the driver opens it, so that it is private from the start.
bool PrepareSqliteFile(const InitDbRequest& request, DbError* error) {
  const std::string& file = *request.sqlite_file;
  // Without O_TRUNC an existing file keeps its contents, and the 0600 mode applies only when the
  // file is created here.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = DbErrorFromText("Cannot create " + file + ": " + std::strerror(errno));
    return false;
  }
  ::close(fd);
  const std::string failure = WriteDataSource(UserOdbcIniPath(), request.connection.data_source,
                                              SqliteDataSourceEntries(file));
  if (!failure.empty()) {
    *error = DbErrorFromText(failure);
    return false;
  }
  return true;
}

bool HasVersionTable(DbConnection& connection) {
  return connection.Database().tables().contains("VERSIONS", Qt::CaseInsensitive);
}

bool CreateSchema(DbConnection& connection, const std::string& version,
                  const std::string& password, DbError* error) {
  return connection.InTransaction(
      [&](DbError* failure) {
        for (const std::string& statement : ConfigSchemaStatements(connection.Engine())) {
          SqlQuery create(connection, statement);
          if (!create.Exec(failure)) return false;
        }
        return InsertReservedRows(connection, version, password, failure);
      },
      error);
}

}  // namespace

InitDbResult InitializeConfigDatabase(const InitDbRequest& request, const std::string& version) {
  InitDbResult result;
  if (request.sqlite_file && !PrepareSqliteFile(request, &result.error)) return result;
  auto connection = DbConnection::Open(request.connection, &result.error);
  if (!connection) return result;

  // A database that already has VERSIONS is never altered; on a mismatch result.version holds the
  // database's version, not the expected one.
  if (HasVersionTable(*connection)) {
    if (!ReadDatabaseVersion(*connection, &result.version, &result.error)) return result;
    if (result.version != version) {
      result.error = DbErrorFromText("The database of data source \"" +
                                     request.connection.data_source + "\" has schema version " +
                                     result.version + "; this program needs " + version + ".");
      return result;
    }
    result.outcome = InitDbOutcome::AlreadyCurrent;
    return result;
  }

  std::string password = request.administrator_password;
  if (password.empty()) password = result.generated_password = GenerateRandomPassword();
  if (!CreateSchema(*connection, version, password, &result.error)) {
    // Cleared on failure, so a generated password is reported only for a database whose schema was
    // actually created.
    result.generated_password.clear();
    return result;
  }
  result.version = version;
  result.outcome = InitDbOutcome::Created;
  return result;
}
