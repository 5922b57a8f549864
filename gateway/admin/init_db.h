// Creating the configuration database: its tables and reserved rows, once per database.
#pragma once

#include <optional>
#include <string>

#include "db/db_connection.h"

struct InitDbRequest {
  ConnectionSettings connection;
  /// When set, this SQLite file is created (readable by its owner only) and registered as
  /// the data source `connection.data_source` in the user's odbc.ini first.
  std::optional<std::string> sqlite_file;
  /// The password of user 1; when empty one is generated.
  std::string administrator_password;
};

enum class InitDbOutcome { Created, AlreadyCurrent, Failed };

struct InitDbResult {
  InitDbOutcome outcome = InitDbOutcome::Failed;
  std::string version;             // the schema version the database now has
  std::string generated_password;  // the administrator's password when it was generated
  DbError error;                   // why it failed
};

/// Creates the schema and reserved rows of version `version` in one transaction, unless the
/// database already has them: the same version changes nothing, another version fails.
InitDbResult InitializeConfigDatabase(const InitDbRequest& request, const std::string& version);
