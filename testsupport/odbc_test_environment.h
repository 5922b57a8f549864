// A private odbc.ini for one test: ODBCINI and HOME point into a temporary folder for the
// object's lifetime, so data sources a test adds never reach the user's own.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace telvane::test {

class PostgresCluster;

class OdbcTestEnvironment {
 public:
  /// Creates the folder with an empty odbc.ini and points ODBCINI and HOME at it; the first
  /// environment of a process also points ODBCSYSINI at a copy of the system's driver list
  /// with the drivers' logs off, for the rest of the process.
  OdbcTestEnvironment();

  /// Adds data source `name` for the SQLite file `file` as the gateway sets it up (a
  /// 5-second busy wait, WAL journal); returns `name`.
  std::string AddSqliteDataSource(const std::string& name, const std::string& file);
  /// Adds data source `name` for `database` of `cluster`, as its trusted user; returns `name`.
  std::string AddPostgresDataSource(const std::string& name, const PostgresCluster& cluster,
                                    const std::string& database);
  /// The odbc.ini this environment writes.
  std::string OdbcIniPath() const;

 private:
  using Entry = std::pair<std::string_view, std::string>;
  void AddSection(const std::string& name, std::span<const Entry> entries);

  TempDir folder_;
  ScopedEnv odbcini_;
  ScopedEnv home_;
};

}  // namespace telvane::test
