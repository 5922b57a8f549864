/*
 * Builds connection settings from --dsn and --user and obtains the database password. It then
 * connects at the schema version derived from the program's own file version. On any failure it
 * writes the reason to err and returns nothing.
 */
#include "gateway/admin/admin_connection.h"

#include "db/database_version.h"
#include "db/db_error.h"
#include "db/file_version.h"
#include "gateway/admin/password_prompt.h"

std::unique_ptr<DbConnection> ConnectForAdministration(const AdminOptions& options,
                                                       std::ostream& err) {
  ConnectionSettings settings;
  // Without --dsn the settings keep their default data source.
  if (auto dsn = options.find(kDataSourceOption); dsn != options.end()) {
    settings.data_source = dsn->second;
  }
  if (auto user = options.find(kUserOption); user != options.end()) settings.user = user->second;
  // A failed password read stops before any connection attempt.
  if (const std::string failure = ReadDatabasePassword(&settings); !failure.empty()) {
    err << failure << "\n";
    return nullptr;
  }
  DbError error;
  auto connection =
      ConnectToConfiguration(settings, DatabaseVersionOf(ProgramFileVersion()), &error);
  if (!connection) {
    // The data source is named so that the database's error text can be placed.
    err << "Cannot use data source \"" << settings.data_source << "\":\n"
        << DatabaseErrorText(error) << "\n";
  }
  return connection;
}
