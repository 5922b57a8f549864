// A fresh configuration database per test, on SQLite or on PostgreSQL: the schema and the
// reserved rows of this program version, ready for the utility's statements.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "db/config_schema.h"
#include "db/db_connection.h"
#include "db/file_version.h"
#include "db/sql_query.h"
#include "testsupport/odbc_test_environment.h"
#include "testsupport/postgres_cluster.h"
#include "testsupport/temp_dir.h"

/// The administrator password every test database is made with.
inline constexpr const char* kTestAdminPassword = "test";

/// Adds data source `name` to `odbc` for a fresh, empty database of `engine` (SQLite files go
/// into `folder`) and returns the settings that reach it, as the utility would be given them.
inline ConnectionSettings FreshDatabaseSettings(DbEngine engine,
                                                telvane::test::OdbcTestEnvironment& odbc,
                                                const std::string& name, const TempDir& folder) {
  if (engine == DbEngine::PostgreSQL) {
    auto& cluster = telvane::test::PostgresCluster::Shared();
    return {odbc.AddPostgresDataSource(name, cluster, cluster.CreateDatabase()), cluster.User(),
            ""};
  }
  return {odbc.AddSqliteDataSource(name, (folder / (name + ".db")).string()), "", ""};
}

/// Creates the tables of `engine` and the reserved rows (version of this build, admin
/// password "test").
inline bool BuildConfigDatabase(DbConnection& connection, DbEngine engine, DbError* error) {
  return connection.InTransaction(
      [&](DbError* failure) {
        for (const std::string& statement : ConfigSchemaStatements(engine)) {
          if (!SqlQuery(connection, statement).Exec(failure)) return false;
        }
        return InsertReservedRows(connection, DatabaseVersionOf(ProgramFileVersion()),
                                  kTestAdminPassword, failure);
      },
      error);
}

/// Base of the data layer's tests, run once per engine: `Db()` is an open connection, through
/// the data source "Telvane3" of a private odbc.ini, to a database holding the schema and the
/// reserved rows.
class SetupDatabaseTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    settings_ = FreshDatabaseSettings(GetParam(), odbc_, "Telvane3", folder_);
    DbError error;
    connection_ = DbConnection::Open(settings_, &error);
    ASSERT_NE(connection_, nullptr) << DatabaseErrorText(error);
    ASSERT_TRUE(BuildConfigDatabase(*connection_, GetParam(), &error)) << DatabaseErrorText(error);
  }

  DbConnection& Db() { return *connection_; }
  /// What `Db()` was opened with, for tests that open a second connection.
  const ConnectionSettings& Settings() const { return settings_; }
  const TempDir& Folder() const { return folder_; }
  /// The test's own odbc.ini, for tests that add another data source.
  telvane::test::OdbcTestEnvironment& Odbc() { return odbc_; }

  /// The number of rows `count_statement` ("SELECT COUNT(*) AS N ...") counts; -1 on failure.
  long long Count(std::string_view count_statement) {
    SqlQuery query(Db(), count_statement);
    DbError error;
    if (!query.Exec(&error) || !query.Next()) {
      ADD_FAILURE() << DatabaseErrorText(error);
      return -1;
    }
    return query.Int64("N");
  }

 private:
  TempDir folder_;
  // Keeps the drivers away from the user's own data sources and settings.
  telvane::test::OdbcTestEnvironment odbc_;
  ConnectionSettings settings_;
  std::unique_ptr<DbConnection> connection_;
};

/// How test output names an engine.
inline void PrintTo(DbEngine engine, std::ostream* out) {
  *out << (engine == DbEngine::PostgreSQL ? "PostgreSQL" : "SQLite");
}

/// Both engines, for INSTANTIATE_TEST_SUITE_P.
inline const auto kBothEngines = ::testing::Values(DbEngine::SQLite, DbEngine::PostgreSQL);

/// Test name suffix of an engine: "SQLite" or "PostgreSQL".
struct EngineName {
  std::string operator()(const ::testing::TestParamInfo<DbEngine>& info) const {
    return info.param == DbEngine::PostgreSQL ? "PostgreSQL" : "SQLite";
  }
};
