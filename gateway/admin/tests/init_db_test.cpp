/*
 * Tests InitializeConfigDatabase directly, once with SQLite and once with PostgreSQL. SetUp
 * registers a fresh ODBC data source for the engine, either a SQLite file in a temporary directory
 * or a new database in a shared PostgreSQL cluster, and sets a known administrator password. Each
 * test then calls InitializeConfigDatabase with a version string and checks the resulting rows,
 * versions and outcomes through a connection of its own. Connect and Ids are the helpers those
 * checks go through.
 */
#include "gateway/admin/init_db.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QStringList>
#include <set>
#include <string>

#include "db/database_version.h"
#include "db/sql_query.h"
#include "testsupport/odbc_test_environment.h"
#include "testsupport/postgres_cluster.h"
#include "testsupport/temp_dir.h"

// gtest calls this to print the DbEngine parameter in failure messages.
void PrintTo(DbEngine engine, std::ostream* out) {
  *out << (engine == DbEngine::PostgreSQL ? "PostgreSQL" : "SQLite");
}

namespace {

using telvane::test::OdbcTestEnvironment;
using telvane::test::PostgresCluster;

class InitDbTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    if (GetParam() == DbEngine::SQLite) {
      request_.connection.data_source =
          odbc_.AddSqliteDataSource("TestLite", (dir_ / "config.db").string());
    } else {
      // Each test gets a new database in the cluster shared by all tests, so tests do not see each
      // other's rows.
      PostgresCluster& cluster = PostgresCluster::Shared();
      request_.connection.data_source =
          odbc_.AddPostgresDataSource("TestPg", cluster, cluster.CreateDatabase());
    }
    request_.administrator_password = "first secret";
  }

  // Opens with the same connection settings that initialization used; on failure it records the
  // error and returns null.
  std::unique_ptr<DbConnection> Connect() {
    DbError error;
    auto connection = DbConnection::Open(request_.connection, &error);
    EXPECT_TRUE(connection) << DatabaseErrorText(error);
    return connection;
  }

  // Collects the ID column of every row; statements alias other columns AS ID to reuse this
  // helper.
  std::vector<int> Ids(DbConnection& connection, const std::string& statement) {
    SqlQuery query(connection, statement);
    DbError error;
    EXPECT_TRUE(query.Exec(&error)) << DatabaseErrorText(error);
    std::vector<int> ids;
    while (query.Next()) ids.push_back(query.Int("ID"));
    return ids;
  }

  TempDir dir_;
  OdbcTestEnvironment odbc_;
  InitDbRequest request_;
};

TEST_P(InitDbTest, CreatesTheReservedRows) {
  // A password was given, so none is generated.
  const InitDbResult result = InitializeConfigDatabase(request_, "3.10");
  ASSERT_EQ(result.outcome, InitDbOutcome::Created) << DatabaseErrorText(result.error);
  EXPECT_TRUE(result.generated_password.empty());

  auto db = Connect();
  ASSERT_TRUE(db);
  std::string version;
  DbError error;
  ASSERT_TRUE(ReadDatabaseVersion(*db, &version, &error));
  EXPECT_EQ(version, "3.10");
  // The reserved thread IDs skip 2 and 6, which makes twelve rows.
  EXPECT_EQ(Ids(*db, "SELECT ID FROM THREADS ORDER BY ID"),
            (std::vector<int>{1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14}));
  // No thread of type 5 exists right after initialization.
  EXPECT_EQ(Ids(*db, "SELECT ID FROM THREADS WHERE TYPE_ID=5"), std::vector<int>{});
  EXPECT_EQ(Ids(*db, "SELECT ID FROM TH_ATTRIBUTES").size(), 13u);
  EXPECT_EQ(Ids(*db, "SELECT ID FROM SMS_SEND_RULES"), std::vector<int>{1});
  EXPECT_EQ(Ids(*db, "SELECT ID FROM SMS_RECV_RULES"), std::vector<int>{1});

  SqlQuery user(*db, "SELECT ID, NAME, PASSWORD, ENABLED FROM SMS_USERS");
  ASSERT_TRUE(user.Exec(&error));
  ASSERT_TRUE(user.Next());
  EXPECT_EQ(user.Int("ID"), 1);
  EXPECT_EQ(user.Text("NAME"), "SMS");
  EXPECT_EQ(user.Text("PASSWORD"), "*first secret");
  EXPECT_TRUE(user.Bool("ENABLED"));
  EXPECT_FALSE(user.Next());
  // The administrator gets what the default receive rule catches, and nothing else.
  EXPECT_EQ(Ids(*db, "SELECT USER_ID AS ID FROM SMS_USERS_RULES WHERE RULE_ID=1 AND DIRECTION=1"),
            std::vector<int>{1});
  // No user link with DIRECTION 0 exists at all.
  EXPECT_EQ(Ids(*db, "SELECT USER_ID AS ID FROM SMS_USERS_RULES WHERE DIRECTION=0"),
            std::vector<int>{});
}

TEST_P(InitDbTest, CreatesTheEmptyMessageTables) {
  ASSERT_EQ(InitializeConfigDatabase(request_, "3.10").outcome, InitDbOutcome::Created);
  auto db = Connect();
  ASSERT_TRUE(db);
  for (const char* table : {"SMS_OUT", "SMS_IN", "SMS_IN_USERS", "SMS_SUBMIT"}) {
    SCOPED_TRACE(table);
    // Table names are compared without case because PostgreSQL reports unquoted names in lower
    // case.
    EXPECT_TRUE(db->Database().tables().contains(table, Qt::CaseInsensitive));
    SqlQuery count(*db, std::string("SELECT COUNT(*) AS N FROM ") + table);
    DbError error;
    ASSERT_TRUE(count.Exec(&error)) << DatabaseErrorText(error);
    ASSERT_TRUE(count.Next());
    EXPECT_EQ(count.Int("N"), 0);
  }
}

TEST_P(InitDbTest, DefaultsComeFromTheThreadTypes) {
  ASSERT_EQ(InitializeConfigDatabase(request_, "3.10").outcome, InitDbOutcome::Created);
  auto db = Connect();
  ASSERT_TRUE(db);
  // The join goes from the thread to its type's options to the attribute name, so the value comes
  // from the thread type's defaults.
  SqlQuery port(*db,
                "SELECT THO.VALUE_INT FROM TH_OPTIONS THO, THREADS T, TH_ATTRIBUTES THA"
                " WHERE T.ID=:pThread AND THO.TYPE_ID=T.TYPE_ID AND THA.ID=THO.ATTR_ID"
                " AND THA.NAME=:pName");
  DbError error;
  // The pairs line up by index with values[]; for example, thread 4's TCPIPPort must be 20002.
  const std::pair<int, const char*> expected[] = {{4, "TCPIPPort"}, {8, "SMSSendMaxPartMsg"},
                                                  {7, "SMSSendFromDBTime"}, {1, "LogLevel"}};
  const int values[] = {20002, 5, 10, 254};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // The same query is rebound and run again for each pair.
    port.BindInt(":pThread", expected[i].first).BindText(":pName", expected[i].second);
    ASSERT_TRUE(port.Exec(&error)) << DatabaseErrorText(error);
    ASSERT_TRUE(port.Next()) << expected[i].second;
    EXPECT_EQ(port.Int("VALUE_INT"), values[i]) << expected[i].second;
  }
}

TEST_P(InitDbTest, KeysAssignedByTheDatabaseContinueAfterTheReservedRows) {
  ASSERT_EQ(InitializeConfigDatabase(request_, "3.10").outcome, InitDbOutcome::Created);
  auto db = Connect();
  ASSERT_TRUE(db);
  DbError error;
  // The inserts give no ID, and each must receive 2, the key after the reserved 1, on both
  // engines.
  for (const char* statement :
       {"INSERT INTO SMS_SEND_RULES (NAME,PREFIX,ENABLED) VALUES ('Moscow','+7495',1)",
        "INSERT INTO SMS_RECV_RULES (NAME,PREFIX,BODY,ENABLED) VALUES ('Stop','*','STOP',1)",
        "INSERT INTO SMS_USERS (NAME,TITLE,PASSWORD,ENABLED) VALUES ('web',' ','*x',1)"}) {
    SqlQuery insert(*db, statement);
    ASSERT_TRUE(insert.Exec(&error)) << DatabaseErrorText(error);
  }
  EXPECT_EQ(Ids(*db, "SELECT ID FROM SMS_SEND_RULES WHERE NAME='Moscow'"), std::vector<int>{2});
  EXPECT_EQ(Ids(*db, "SELECT ID FROM SMS_RECV_RULES WHERE NAME='Stop'"), std::vector<int>{2});
  EXPECT_EQ(Ids(*db, "SELECT ID FROM SMS_USERS WHERE NAME='web'"), std::vector<int>{2});
}

TEST_P(InitDbTest, SecondRunOfTheSameVersionChangesNothing) {
  ASSERT_EQ(InitializeConfigDatabase(request_, "3.10").outcome, InitDbOutcome::Created);
  // The password is cleared, so a rerun that wrongly recreated the administrator would give a
  // generated password, which the checks below would catch.
  request_.administrator_password.clear();
  const InitDbResult again = InitializeConfigDatabase(request_, "3.10");
  EXPECT_EQ(again.outcome, InitDbOutcome::AlreadyCurrent);
  EXPECT_EQ(again.version, "3.10");
  EXPECT_TRUE(again.generated_password.empty());
  auto db = Connect();
  ASSERT_TRUE(db);
  SqlQuery user(*db, "SELECT PASSWORD FROM SMS_USERS");
  DbError error;
  ASSERT_TRUE(user.Exec(&error));
  ASSERT_TRUE(user.Next());
  EXPECT_EQ(user.Text("PASSWORD"), "*first secret");
  EXPECT_FALSE(user.Next());
}

TEST_P(InitDbTest, AnotherVersionIsAClearErrorAndKeepsTheDatabase) {
  ASSERT_EQ(InitializeConfigDatabase(request_, "3.10").outcome, InitDbOutcome::Created);
  // A database made for 3.10 opened by a program that needs 4.0 fails with a message naming both
  // versions.
  const InitDbResult other = InitializeConfigDatabase(request_, "4.0");
  EXPECT_EQ(other.outcome, InitDbOutcome::Failed);
  EXPECT_NE(DatabaseErrorText(other.error).find("version 3.10; this program needs 4.0"),
            std::string::npos)
      << DatabaseErrorText(other.error);
  DbError error;
  // The database still opens as 3.10, so the failed call left it as it was.
  EXPECT_TRUE(ConnectToConfiguration(request_.connection, "3.10", &error));
}

TEST_P(InitDbTest, GeneratesTheAdministratorsPasswordWhenNoneIsGiven) {
  request_.administrator_password.clear();
  const InitDbResult result = InitializeConfigDatabase(request_, "3.10");
  ASSERT_EQ(result.outcome, InitDbOutcome::Created);
  // The generated password has at least 16 characters.
  ASSERT_GE(result.generated_password.size(), 16u);
  auto db = Connect();
  ASSERT_TRUE(db);
  SqlQuery user(*db, "SELECT PASSWORD FROM SMS_USERS WHERE ID=1");
  DbError error;
  ASSERT_TRUE(user.Exec(&error));
  ASSERT_TRUE(user.Next());
  EXPECT_EQ(user.Text("PASSWORD"), "*" + result.generated_password);
}

TEST_P(InitDbTest, MissingDataSourceIsReportedByTheDriverManager) {
  request_.connection.data_source = "NoSuchSource";
  const InitDbResult result = InitializeConfigDatabase(request_, "3.10");
  EXPECT_EQ(result.outcome, InitDbOutcome::Failed);
  // There is exactly one provider error, the driver manager's, and its text contains "not found".
  ASSERT_EQ(result.error.provider_errors.size(), 1u);
  EXPECT_NE(result.error.provider_errors[0].description.find("not found"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, InitDbTest,
                         ::testing::Values(DbEngine::SQLite, DbEngine::PostgreSQL),
                         [](const ::testing::TestParamInfo<DbEngine>& param_info) {
                           return param_info.param == DbEngine::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
