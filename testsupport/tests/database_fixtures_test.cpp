/*
 * Tests the database fixtures. A PostgresCluster's server must stop after its destructor runs and
 * also when its process dies without running it. The databases of the shared cluster must be kept
 * apart and must be droppable. Bound values must come back unchanged through Qt's ODBC driver on
 * the SQLite and PostgreSQL data sources, and OdbcTestEnvironment must give each test a private
 * ODBC configuration and restore the environment afterwards.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "testsupport/odbc_test_environment.h"
#include "testsupport/postgres_cluster.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait_until.h"

namespace telvane::test {
namespace {

// How long the watcher may take to stop a server after its owner has died.
constexpr auto kStopDeadline = std::chrono::seconds(5);

/// Qt loads its SQL drivers only once an application object exists.
void EnsureQtApplication() {
  // Static, because QCoreApplication keeps references to argc and argv for as long as it lives.
  // The function-local static is built on the first call only.
  static int argc = 1;
  static char name[] = "database_fixtures_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

/// Whether something accepts TCP connections on 127.0.0.1:`port`.
bool AcceptsConnections(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // On loopback a port with no listener refuses at once, so a stopped server reads as false
  // without any time-out.
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

/// A Qt "QODBC" connection to one data source, removed again at scope end.
class OdbcConnection {
 public:
  explicit OdbcConnection(const std::string& data_source) : name_(QString::fromStdString(data_source)) {
    EnsureQtApplication();
    // The data source name doubles as Qt's connection name. Queries and the destructor look the
    // connection up by that name.
    QSqlDatabase database = QSqlDatabase::addDatabase("QODBC", name_);
    database.setDatabaseName(name_);
    opened_ = database.open();
    // The error is saved here so that later calls on the connection cannot overwrite it.
    error_ = database.lastError().text().toStdString();
  }
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;
  ~OdbcConnection() {
    // The temporary handle is gone before removeDatabase runs, which Qt requires so that no handle
    // is still in use.
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
  }

  bool opened() const { return opened_; }
  const std::string& error() const { return error_; }

  /// Runs `sql` with no parameters; returns an empty string or the driver's error text.
  std::string Execute(const QString& sql) const {
    QSqlQuery query(QSqlDatabase::database(name_, false));
    return query.exec(sql) ? std::string() : query.lastError().text().toStdString();
  }

  /// Returns a query prepared on this connection.
  QSqlQuery Prepare(const QString& sql) const {
    QSqlQuery query(QSqlDatabase::database(name_, false));
    query.prepare(sql);
    return query;
  }

 private:
  QString name_;
  bool opened_ = false;
  std::string error_;
};

const QString kCreateSample =
    "CREATE TABLE SAMPLE (FLAG SMALLINT, DAYS DOUBLE PRECISION, STAMP TIMESTAMP, BODY TEXT)";

TEST(DatabaseFixturesTest, ServerStopsWhenItsTestProcessDies) {
  TempDir folder;
  const std::string port_file = (folder / "port").string();
  // The child never runs the cluster's destructor: only the watcher can stop its server.
  // (A gtest death test would not do: the server would inherit its reporting pipe.)
  const pid_t child = fork();
  // The child leaves with _exit, which skips destructors and atexit handlers, so the cluster's own
  // code never stops its server. Exit code 1 reports a cluster that failed to start.
  if (child == 0) {
    try {
      PostgresCluster cluster;
      // The parent has no other way to learn which port to probe.
      std::ofstream(port_file) << cluster.Port();
      _exit(0);
    } catch (...) {
      _exit(1);
    }
  }
  ASSERT_GT(child, 0);
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::uint16_t port = 0;
  std::ifstream(port_file) >> port;
  ASSERT_NE(port, 0);
  // The watcher stops the server asynchronously, so the port is polled until it refuses, up to
  // kStopDeadline.
  EXPECT_TRUE(WaitUntil([port] { return !AcceptsConnections(port); }, kStopDeadline));
}

TEST(DatabaseFixturesTest, DestructorStopsItsServer) {
  std::uint16_t port = 0;
  {
    PostgresCluster cluster;
    port = cluster.Port();
    ASSERT_TRUE(AcceptsConnections(port));
    // Calling Shared here starts the shared cluster if it is not running yet. Each cluster must
    // have its own port.
    EXPECT_NE(port, PostgresCluster::Shared().Port());
  }
  // No waiting here: the destructor stops the server before it returns.
  EXPECT_FALSE(AcceptsConnections(port));
}

TEST(DatabaseFixturesTest, DatabasesOfTheSharedClusterAreSeparateAndDroppable) {
  PostgresCluster& cluster = PostgresCluster::Shared();
  const std::string first = cluster.CreateDatabase();
  const std::string second = cluster.CreateDatabase();
  ASSERT_NE(first, second);
  OdbcTestEnvironment odbc;
  {
    OdbcConnection one(odbc.AddPostgresDataSource("First", cluster, first));
    OdbcConnection two(odbc.AddPostgresDataSource("Second", cluster, second));
    ASSERT_TRUE(one.opened()) << one.error();
    ASSERT_TRUE(two.opened()) << two.error();
    EXPECT_EQ(one.Execute(kCreateSample), "");
    EXPECT_EQ(one.Execute("SELECT COUNT(*) FROM SAMPLE"), "");
    // Only the first database has SAMPLE, so the query on the second one fails with error text.
    EXPECT_NE(two.Execute("SELECT COUNT(*) FROM SAMPLE"), "");
  }
  cluster.DropDatabase(first);
  // The connections were removed at the end of the scope above, so the name "First" can be reused;
  // its data source still names the dropped database.
  OdbcConnection dropped("First");
  EXPECT_FALSE(dropped.opened());
  // Dropping a database that no longer exists must throw.
  EXPECT_THROW(cluster.DropDatabase(first), std::runtime_error);
}

// The shared SQL binds these types on both database kinds; each data source must carry
// them through unchanged.
TEST(DatabaseFixturesTest, BoundValuesRoundTripOnEveryKindOfDataSource) {
  OdbcTestEnvironment odbc;
  TempDir folder;
  PostgresCluster& cluster = PostgresCluster::Shared();
  // Added one by one between connections: a data source written after the first connection
  // must still be found.
  const std::function<std::string()> add_source[] = {
      [&] { return odbc.AddSqliteDataSource("Lite", (folder / "telvane.db").string()); },
      [&] { return odbc.AddPostgresDataSource("Pg", cluster, cluster.CreateDatabase()); },
  };
  // A leap day one second before midnight. 2.625 is exact in binary, so the equality checks below
  // can be strict. The 20000 non-ASCII letters, a tab and CR LF check long multibyte text and
  // control characters.
  const QDateTime stamp(QDate(2024, 2, 29), QTime(23, 59, 58));
  const QString body = QString(20000, QChar(u'Ж')) + "\t<end>\r\n";
  // Each source is added just before its own connection, so the second one is written after the
  // first connection has opened.
  for (const auto& add : add_source) {
    const std::string source = add();
    SCOPED_TRACE(source);
    OdbcConnection connection(source);
    ASSERT_TRUE(connection.opened()) << connection.error();
    ASSERT_EQ(connection.Execute(kCreateSample), "");
    QSqlQuery insert = connection.Prepare("INSERT INTO SAMPLE (FLAG, DAYS, STAMP, BODY) VALUES (:pFlag, :pDays, :pStamp, :pBody)");
    // FLAG is SMALLINT: the bound true must be stored as 1, or the WHERE below finds no row.
    insert.bindValue(":pFlag", true);
    insert.bindValue(":pDays", 2.625);
    insert.bindValue(":pStamp", stamp);
    insert.bindValue(":pBody", body);
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    QSqlQuery select = connection.Prepare("SELECT COUNT(*), MAX(DAYS), MAX(STAMP), MAX(BODY) FROM SAMPLE WHERE FLAG = 1");
    ASSERT_TRUE(select.exec() && select.next()) << select.lastError().text().toStdString();
    // Each source starts from a new file or a new database, so exactly one row exists.
    EXPECT_EQ(select.value(0).toLongLong(), 1);
    EXPECT_EQ(select.value(1).toDouble(), 2.625);
    EXPECT_EQ(select.value(2).toDateTime(), stamp);
    EXPECT_EQ(select.value(3).toString(), body);
  }
}

TEST(DatabaseFixturesTest, OdbcEnvironmentIsPrivateAndRestored) {
  // Copied into a string, since the pointer getenv returns may not outlive the environment changes
  // below.
  const std::string home_before = getenv("HOME") ? getenv("HOME") : "";
  std::string ini;
  {
    OdbcTestEnvironment odbc;
    ini = odbc.OdbcIniPath();
    EXPECT_EQ(getenv("ODBCINI"), ini);
    EXPECT_EQ(std::filesystem::path(ini).parent_path(), std::filesystem::path(getenv("HOME")));
    odbc.AddSqliteDataSource("Lite", "/nowhere/telvane.db");
    std::ifstream file(ini);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The exact file text: a section named after the data source with its driver, path, timeout
    // and journal mode, then a blank line.
    EXPECT_EQ(text, "[Lite]\nDriver=SQLite3\nDatabase=/nowhere/telvane.db\nTimeout=5000\nJournalMode=WAL\n\n");
  }
  // The destructor must remove the configuration file and put HOME back as it was.
  EXPECT_FALSE(std::filesystem::exists(ini));
  EXPECT_EQ(getenv("HOME") ? getenv("HOME") : "", home_before);
}

}  // namespace
}  // namespace telvane::test
