// The administration commands as an administrator runs them on a server without a desktop.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/sql_query.h"
#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Each test gets its own temporary directory, and the three environment variables point the
// program's ODBC file, machine registry and gateway settings into it, so runs of the program do
// not share state between tests.
class AdminCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary stream is flushed and closed at the end of this statement, before init-db
    // reads the file.
    std::ofstream(dir_ / "admin.pw") << "secret\n";
    // Every test starts from a fresh SQLite database whose administrator password comes from the
    // file; a failure here stops the test before its body runs.
    const ProcessResult made = Gateway({"init-db", "--sqlite", (dir_ / "t.db").string(),
                                        "--admin-password-file", (dir_ / "admin.pw").string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  // By file, not by data source name: this process's driver manager keeps the odbc.ini entries
  // it read first, so "Telvane3" would still name an earlier test's file.
  std::unique_ptr<DbConnection> Database() const {
    DbError error;
    auto db = DbConnection::Open({"DRIVER=SQLite3;Database=" + (dir_ / "t.db").string(), "", ""},
                                 &error);
    EXPECT_TRUE(db) << DatabaseErrorText(error);
    return db;
  }

  // Every row an administration command adds or changes, one line each.
  std::string ConfigurationRows() const {
    // Each entry pairs a query with the columns to print; ORDER BY keeps the text stable, so two
    // snapshots can be compared as plain strings.
    const struct {
      const char* select;
      std::vector<std::string_view> columns;
    } tables[] = {
        {"SELECT ID, NAME, PASSWORD FROM SMS_USERS ORDER BY ID", {"ID", "NAME", "PASSWORD"}},
        {"SELECT ID, NAME FROM THREADS ORDER BY ID", {"ID", "NAME"}},
        {"SELECT THREAD_ID, ATTR_ID, VALUE_INT, VALUE_CHAR FROM TH_PARAMETERS"
         " ORDER BY THREAD_ID, ATTR_ID",
         {"THREAD_ID", "ATTR_ID", "VALUE_INT", "VALUE_CHAR"}},
    };
    auto db = Database();
    // A failed open has already been recorded inside Database(), so an empty snapshot is returned.
    if (!db) return {};
    DbError error;
    std::string rows;
    for (const auto& table : tables) {
      SqlQuery query(*db, table.select);
      // A failing query is recorded, but the loop still goes on to the other tables.
      if (!query.Exec(&error)) ADD_FAILURE() << table.select << ": " << DatabaseErrorText(error);
      while (query.Next()) {
        // Each value is followed by a tab and each row by a newline; a row with ID 1 and name SMS
        // starts "1\tSMS\t", followed by its password, a tab and a newline.
        for (std::string_view column : table.columns) rows += query.Text(column) + "\t";
        rows += "\n";
      }
    }
    return rows;
  }

  // The program path is put in front, so callers pass only the command and its options; input goes
  // to the child's standard input.
  static ProcessResult Gateway(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), TELVANE_GATEWAY_PROGRAM);
    return RunProcess(args, input);
  }

  // dir_ is declared before the ScopedEnv members, and members are built in declaration order, so
  // the directory exists when their paths are made from it.
  TempDir dir_;
  ScopedEnv odbcini_{"ODBCINI", (dir_ / "odbc.ini").string()};
  ScopedEnv registry_{"TELVANE_MACHINE_REGISTRY", (dir_ / "machine.reg").string()};
  ScopedEnv config_{"TELVANE_GATEWAY_CONFIG", (dir_ / "gateway.conf").string()};
};

TEST_F(AdminCommandsTest, AddUserTakesThePasswordFromStandardInputAndRefusesATakenName) {
  // The password arrives on standard input with a trailing newline; the Cyrillic text checks that
  // it is stored as typed.
  const ProcessResult added = Gateway({"add-user", "--name", "web"}, "Пароль 1\n");
  ASSERT_EQ(added.exit_code, 0) << added.err;
  // The user gets ID 2 because the administrator made by init-db holds ID 1.
  EXPECT_EQ(added.out, "Added user \"web\" (ID 2).\n");

  auto db = Database();
  ASSERT_TRUE(db);
  DbError error;
  SqlQuery user(*db, "SELECT PASSWORD FROM SMS_USERS WHERE NAME='web'");
  ASSERT_TRUE(user.Exec(&error) && user.Next());
  // The stored form is '*' before the typed password, with the newline removed.
  EXPECT_EQ(user.Text("PASSWORD"), "*Пароль 1");

  // Adding a taken name again is a failure with exit 1 and an error text, not a usage error.
  const ProcessResult again = Gateway({"add-user", "--name", "web"}, "other\n");
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err, "");
}

TEST_F(AdminCommandsTest, SetParamWritesThroughTheThreadParameters) {
  const ProcessResult set = Gateway({"set-param", "--thread", "4", "--name", "TCPIPPort",
                                     "--value", "20010"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  auto db = Database();
  ASSERT_TRUE(db);
  DbError error;
  SqlQuery port(*db, "SELECT VALUE_INT, VALUE_CHAR, TYPE_ID FROM TH_PARAMETERS WHERE THREAD_ID=4");
  ASSERT_TRUE(port.Exec(&error) && port.Next());
  EXPECT_EQ(port.Int("VALUE_INT"), 20010);
  // An integer parameter is stored in VALUE_INT, with a single space in VALUE_CHAR.
  EXPECT_EQ(port.Text("VALUE_CHAR"), " ");
  EXPECT_EQ(port.Int("TYPE_ID"), 4);
}

TEST_F(AdminCommandsTest, ListsShowWhatIsThere) {
  const ProcessResult devices = Gateway({"list-devices"});
  EXPECT_EQ(devices.exit_code, 0) << devices.err;
  // A freshly initialized database has no devices and no messages, so each command prints only its
  // empty-list line.
  EXPECT_EQ(devices.out, "No devices.\n");
  const ProcessResult queue = Gateway({"list-queue"});
  EXPECT_EQ(queue.exit_code, 0) << queue.err;
  EXPECT_EQ(queue.out, "The queue is empty.\n");
}

// Exit 2 marks usage errors such as a missing option, a stray argument or a non-numeric thread;
// exit 1 marks well-formed requests that fail, such as an unknown class identifier, parameter name
// or data source.
TEST_F(AdminCommandsTest, BadInputGivesAClearErrorAndAnExitCode) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string text;
  } cases[] = {
      {{"add-device", "--name", "M"}, 2, "The option --clsid is missing."},
      {{"add-device", "--name", "M", "--clsid", "{00000000-0000-0000-0000-00000000ABCD}",
        "--config", "<SMSAGENT/>"},
       1, "No device agent with the class identifier"},
      {{"add-device", "--name", "M", "--clsid", "not a class", "--config", "<SMSAGENT/>"}, 1,
       "No device agent with the class identifier"},
      {{"set-param", "--thread", "x", "--name", "TCPIPPort", "--value", "1"}, 2,
       "The thread must be a positive number"},
      {{"set-param", "--thread", "4", "--name", "NoSuchParameter", "--value", "1"}, 1,
       "The parameter was not set"},
      {{"set-param", "--thread", "4", "--name", "TCPIPPort", "--value", "many"}, 1,
       "The parameter was not set"},
      {{"list-queue", "--dsn", "NoSuchSource"}, 1, "Cannot use data source \"NoSuchSource\""},
      {{"list-queue", "stray"}, 2, "Unexpected argument stray."},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Gateway(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0] << " " << result.err;
    // Only part of the error text has to appear, so the message may carry more around it.
    EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
  }
}

// A mistyped option must not quietly fall back to a default, such as "--dns" running the
// command on the default data source.
TEST_F(AdminCommandsTest, AnOptionTheCommandDoesNotTakeIsRefusedAndChangesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"add-device", "--nmae", "M", "--clsid", "{00000000-0000-0000-0000-00000000ABCD}",
        "--config", "<SMSAGENT/>"},
       "\"--nmae\" is not an option of add-device"},
      {{"add-user", "--name", "web", "--password", "secret"},
       "\"--password\" is not an option of add-user"},
      {{"set-param", "--thread", "4", "--name", "TCPIPPort", "--value", "20010", "--dns", "Telvane3"},
       "\"--dns\" is not an option of set-param"},
      {{"list-devices", "--dns", "Telvane3"}, "\"--dns\" is not an option of list-devices"},
      {{"list-queue", "--config", "gateway.conf"}, "\"--config\" is not an option of list-queue"},
  };
  // The snapshot is taken before any case runs and compared after all of them, so a row written by
  // any refused command shows up.
  const std::string before = ConfigurationRows();
  for (const Case& c : cases) {
    // Standard input holds a password, so add-user would have one to read if it got past the
    // option check.
    const ProcessResult result = Gateway(c.args, "typed password\n");
    EXPECT_EQ(result.exit_code, 2) << c.args[0] << " " << result.err;
    // Only the first line of the error must match; anything after it is not checked.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message);
    // A refused command writes nothing to standard output.
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(ConfigurationRows(), before);
}

}  // namespace
