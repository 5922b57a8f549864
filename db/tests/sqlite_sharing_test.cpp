// The gateway and the configuration utility use one SQLite file at the same time: writers
// wait for each other instead of failing with "database is locked".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db/sql_query.h"
#include "testsupport/odbc_test_environment.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr int kTransactionsPerProcess = 150;

// Each transaction reads and then writes, the pattern that makes SQLite hand out the write
// lock late and refuse it at once without a busy timeout.
int WriteManyTransactions(const std::string& data_source, int writer) {
  DbError error;
  auto db = DbConnection::Open({data_source, "", ""}, &error);
  if (!db) return 100;
  int failures = 0;
  for (int i = 0; i < kTransactionsPerProcess; ++i) {
    const bool done = db->InTransaction(
        [&](DbError* failure) {
          SqlQuery count(*db, "SELECT COUNT(*) AS N FROM COUNTER WHERE WRITER=:pWriter");
          count.BindInt(":pWriter", writer);
          if (!count.Exec(failure) || !count.Next()) return false;
          SqlQuery insert(*db, "INSERT INTO COUNTER (WRITER,SEEN) VALUES (:pWriter,:pSeen)");
          insert.BindInt(":pWriter", writer).BindInt(":pSeen", count.Int("N"));
          return insert.Exec(failure);
        },
        &error);
    if (!done) ++failures;
  }
  return failures;
}

TEST(SqliteSharingTest, TwoProcessesWritingAtOnceBothSucceed) {
  TempDir dir;
  telvane::test::OdbcTestEnvironment odbc;
  const std::string source = odbc.AddSqliteDataSource("Shared", (dir / "shared.db").string());
  {
    DbError error;
    auto db = DbConnection::Open({source, "", ""}, &error);
    ASSERT_TRUE(db) << DatabaseErrorText(error);
    SqlQuery create(*db, "CREATE TABLE COUNTER (WRITER INTEGER, SEEN INTEGER)");
    ASSERT_TRUE(create.Exec(&error)) << DatabaseErrorText(error);
  }

  std::vector<pid_t> children;
  for (int writer = 1; writer <= 2; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(WriteManyTransactions(source, writer));
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed transactions in writer " << child;
  }

  DbError error;
  auto db = DbConnection::Open({source, "", ""}, &error);
  ASSERT_TRUE(db);
  SqlQuery total(*db, "SELECT COUNT(*) AS N FROM COUNTER");
  ASSERT_TRUE(total.Exec(&error) && total.Next());
  EXPECT_EQ(total.Int("N"), 2 * kTransactionsPerProcess);
}

}  // namespace
