/*
 * Creates the configuration database only once. It may first prepare a private SQLite file and
 * register it as an ODBC data source, and then it opens the connection. A VERSIONS table decides
 * the path: its version is checked, or else both schemas and the reserved rows are created in one
 * transaction. A different version is an error, not an upgrade. A generated administrator password
 * is kept in the result only when creation succeeds.
 */
#include "gateway/admin/init_db.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QSqlDatabase>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "db/config_schema.h"
#include "db/database_version.h"
#include "db/odbc_ini.h"
#include "db/sql_query.h"
#include "gateway/store/message_schema.h"
#include "gateway/admin/random_password.h"
#include "configdb/setup_statements.h"
#include "platform/unique_fd.h"

namespace {

// Read and write for the owner only.
constexpr mode_t kSqliteFileMode = 0600;

// The file is made private before the driver opens it: a new one from the start, an
// existing one (perhaps copied in with a wider mode) before the administrator's password
// goes into it. A symbolic link is refused: in a folder others can write, it could send the
// database wherever they like.
bool PrepareSqliteFile(const InitDbRequest& request, DbError* error) {
  const std::string& file = *request.sqlite_file;
  // O_CREAT without O_TRUNC keeps an existing file's contents. O_NOFOLLOW makes open fail with
  // ELOOP on a symbolic link, which gets its own message.
  const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kSqliteFileMode));
  if (!fd.Valid()) {
    *error = DbErrorFromText(errno == ELOOP ? "Refusing " + file + ": it is a symbolic link."
                                            : "Cannot create " + file + ": " + std::strerror(errno));
    return false;
  }
  // The mode given to open applies only to a file it creates, and the umask reduces it. fchmod
  // sets 0600 on an existing file and a new one alike.
  if (::fchmod(fd.Get(), kSqliteFileMode) != 0) {
    *error = DbErrorFromText("Cannot make " + file + " private: " + std::strerror(errno));
    return false;
  }
  // The data source entry is written only after the file is private.
  const std::string failure = WriteDataSource(UserOdbcIniPath(), request.connection.data_source,
                                              SqliteDataSourceEntries(file));
  if (!failure.empty()) {
    *error = DbErrorFromText(failure);
    return false;
  }
  return true;
}

bool HasVersionTable(DbConnection& connection) {
  // The VERSIONS table marks an initialised database; the name is matched without regard to case.
  return connection.Database().tables().contains("VERSIONS", Qt::CaseInsensitive);
}

// The administrator receives what the default receive rule catches, so that a new
// installation delivers incoming messages to somebody from the start.
bool LinkAdministratorToDefaultReceiveRule(DbConnection& connection, DbError* error) {
  SqlQuery link(connection, setup_sql::L7);
  // Both IDs are 1: rule 1 and user 1, the account whose password the request supplies.
  link.BindInt(":pRuleID", 1).BindInt(":pUserID", 1).BindInt(":pDirection", 1)
      .BindInt(":pOrder", 0);
  return link.Exec(error);
}

bool CreateSchema(DbConnection& connection, const std::string& version,
                  const std::string& password, DbError* error) {
  // The statements, the reserved rows and the link run inside InTransaction; the first step that
  // fails stops the rest.
  return connection.InTransaction(
      [&](DbError* failure) {
        std::vector<std::string> statements = ConfigSchemaStatements(connection.Engine());
        // The configuration tables come first, then the message tables.
        for (std::string& statement : MessageSchemaStatements(connection.Engine())) {
          statements.push_back(std::move(statement));
        }
        for (const std::string& statement : statements) {
          SqlQuery create(connection, statement);
          if (!create.Exec(failure)) return false;
        }
        return InsertReservedRows(connection, version, password, failure) &&
               LinkAdministratorToDefaultReceiveRule(connection, failure);
      },
      error);
}

}  // namespace

InitDbResult InitializeConfigDatabase(const InitDbRequest& request, const std::string& version) {
  InitDbResult result;
  // The SQLite file is prepared only on request; otherwise the data source must already exist.
  if (request.sqlite_file && !PrepareSqliteFile(request, &result.error)) return result;
  auto connection = DbConnection::Open(request.connection, &result.error);
  if (!connection) return result;

  if (HasVersionTable(*connection)) {
    if (!ReadDatabaseVersion(*connection, &result.version, &result.error)) return result;
    // For example, a database at another version fails with a message naming both versions, and
    // nothing is changed.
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
  // An empty password in the request is replaced by a generated one. The result keeps it so the
  // caller can show it once.
  if (password.empty()) password = result.generated_password = GenerateRandomPassword();
  if (!CreateSchema(*connection, version, password, &result.error)) {
    // No account holds the generated password after a failure, so it is not returned.
    result.generated_password.clear();
    return result;
  }
  result.version = version;
  result.outcome = InitDbOutcome::Created;
  return result;
}
