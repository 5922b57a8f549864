// The administration commands as an administrator runs them on a server without a desktop.
#include <gtest/gtest.h>

#include <fstream>

#include "db/sql_query.h"
#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

class AdminCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "admin.pw") << "secret\n";
    const ProcessResult made = Gateway({"init-db", "--sqlite", (dir_ / "t.db").string(),
                                        "--admin-password-file", (dir_ / "admin.pw").string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  static ProcessResult Gateway(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), TELVANE_GATEWAY_PROGRAM);
    return RunProcess(args, input);
  }

  TempDir dir_;
  ScopedEnv odbcini_{"ODBCINI", (dir_ / "odbc.ini").string()};
  ScopedEnv registry_{"TELVANE_MACHINE_REGISTRY", (dir_ / "machine.reg").string()};
  ScopedEnv config_{"TELVANE_GATEWAY_CONFIG", (dir_ / "gateway.conf").string()};
};

TEST_F(AdminCommandsTest, AddUserTakesThePasswordFromStandardInputAndRefusesATakenName) {
  const ProcessResult added = Gateway({"add-user", "--name", "web"}, "Пароль 1\n");
  ASSERT_EQ(added.exit_code, 0) << added.err;
  EXPECT_EQ(added.out, "Added user \"web\" (ID 2).\n");

  DbError error;
  auto db = DbConnection::Open({"Telvane3", "", ""}, &error);
  ASSERT_TRUE(db) << DatabaseErrorText(error);
  SqlQuery user(*db, "SELECT PASSWORD FROM SMS_USERS WHERE NAME='web'");
  ASSERT_TRUE(user.Exec(&error) && user.Next());
  EXPECT_EQ(user.Text("PASSWORD"), "*Пароль 1");

  const ProcessResult again = Gateway({"add-user", "--name", "web"}, "other\n");
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err, "");
}

TEST_F(AdminCommandsTest, SetParamWritesThroughTheThreadParameters) {
  const ProcessResult set = Gateway({"set-param", "--thread", "4", "--name", "TCPIPPort",
                                     "--value", "20010"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  DbError error;
  auto db = DbConnection::Open({"Telvane3", "", ""}, &error);
  ASSERT_TRUE(db);
  SqlQuery port(*db, "SELECT VALUE_INT, VALUE_CHAR, TYPE_ID FROM TH_PARAMETERS WHERE THREAD_ID=4");
  ASSERT_TRUE(port.Exec(&error) && port.Next());
  EXPECT_EQ(port.Int("VALUE_INT"), 20010);
  EXPECT_EQ(port.Text("VALUE_CHAR"), " ");
  EXPECT_EQ(port.Int("TYPE_ID"), 4);
}

TEST_F(AdminCommandsTest, ListsShowWhatIsThere) {
  const ProcessResult devices = Gateway({"list-devices"});
  EXPECT_EQ(devices.exit_code, 0) << devices.err;
  EXPECT_EQ(devices.out, "No devices.\n");
  const ProcessResult queue = Gateway({"list-queue"});
  EXPECT_EQ(queue.exit_code, 0) << queue.err;
  EXPECT_EQ(queue.out, "The queue is empty.\n");
}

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
    EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
  }
}

}  // namespace
