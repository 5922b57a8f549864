/*
 * Tests RunDaemon, which loads the settings, takes the pid file and runs a body with a
 * DaemonContext. Also tests the reports and exit codes of RunServiceCommand. The fixture writes a
 * config file readable only by its owner, with a PidFile in a temporary folder and a password. It
 * captures every log line so tests can check that the password never reaches the log.
 * FakeServiceControl answers Query, Start and Stop from its fields, so each command can be checked
 * from a table.
 */
#include "gateway/daemon/daemon_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "gateway/daemon/daemon_control.h"
#include "platform/pid_file.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr char kSecret[] = "s3cr3t-Pa55";

class DaemonRunTest : public ::testing::Test {
 protected:
  DaemonRunTest() {
    // Set before WriteConfig runs, because WriteConfig writes to this path.
    command_line_.config_file = (dir_ / "gateway.conf").string();
    // Mode 0600, so the password in the file is accepted.
    WriteConfig("PidFile = " + pid_path_.string() + "\nPassword = " + kSecret + "\n", 0600);
  }

  void WriteConfig(const std::string& text, mode_t mode) {
    std::ofstream(*command_line_.config_file) << text;
    chmod(command_line_.config_file->c_str(), mode);
  }

  std::string LogText() const {
    std::string all;
    for (const std::string& line : lines_) all += line;
    return all;
  }

  TempDir dir_;
  const std::filesystem::path pid_path_ = dir_ / "telvane3.pid";
  // Unsets the password variable, so the loaded password is the file's.
  ScopedEnv no_password_{kDatabasePasswordVariable, std::nullopt};
  DaemonCommandLine command_line_;
  std::vector<std::string> lines_;
  // Declared after lines_, which its callback fills.
  GatewayLog log_{kLogLevelAll, [this](std::string_view line) { lines_.emplace_back(line); }};
};

TEST_F(DaemonRunTest, BodyRunsWithSettingsPidFileAndStopRequest) {
  command_line_.data_source = "Telvane PG";
  std::optional<pid_t> holder_during_run;
  // The body's return value becomes RunDaemon's exit code. Raising the stop makes Wait return true
  // at once, so 7 comes back.
  const int exit_code = RunDaemon(command_line_, log_, [&](DaemonContext& context) {
    EXPECT_EQ(context.settings.data_source, "Telvane PG") << "--dsn wins over the file";
    EXPECT_EQ(context.settings.password, kSecret);
    // Read inside the body to show that the pid file names this process while it runs.
    holder_during_run = ReadRunningPid(pid_path_);
    context.stop.Raise();
    return context.stop.Wait(10s) ? 7 : 0;
  });
  EXPECT_EQ(exit_code, 7);
  EXPECT_EQ(holder_during_run, getpid());
  // The pid file is removed once the body has returned.
  EXPECT_FALSE(std::filesystem::exists(pid_path_));
  EXPECT_NE(LogText().find("Telvane PG"), std::string::npos);
  EXPECT_EQ(LogText().find(kSecret), std::string::npos);
}

TEST_F(DaemonRunTest, SecondInstanceIsRefusedWithoutRunningItsBody) {
  PidFile first;
  ASSERT_EQ(first.Acquire(pid_path_), S_OK);
  bool body_ran = false;
  // This same process holds the pid file, so the refusal names this process's own pid. The body
  // must not run.
  EXPECT_EQ(RunDaemon(command_line_, log_, [&](DaemonContext&) { return body_ran = true, kExitOk; }), kExitFailure);
  EXPECT_FALSE(body_ran);
  EXPECT_NE(LogText().find("already running as process " + std::to_string(getpid())), std::string::npos) << LogText();
}

TEST_F(DaemonRunTest, PidFileOfAnotherUserIsNeitherTakenOverNorRewritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the pid file to another user (chown)";
  std::ofstream(pid_path_) << "4242\n";
  ASSERT_EQ(chown(pid_path_.c_str(), 65534, 65534), 0);
  bool body_ran = false;
  EXPECT_EQ(RunDaemon(command_line_, log_, [&](DaemonContext&) { return body_ran = true, kExitOk; }), kExitFailure);
  EXPECT_FALSE(body_ran);
  // " E gateway: " marks an error line in the captured log.
  EXPECT_NE(LogText().find(" E gateway: The pid file " + pid_path_.string() + " belongs to user id 65534"),
            std::string::npos) << LogText();
  std::string content;
  std::getline(std::ifstream(pid_path_), content);
  // The other user's file keeps its original content.
  EXPECT_EQ(content, "4242");
}

TEST_F(DaemonRunTest, MissingPidFileFolderIsMade) {
  const std::filesystem::path pid_in_new_folder = dir_ / "run" / "telvane3.pid";
  // Points PidFile into a folder that does not exist yet.
  WriteConfig("PidFile = " + pid_in_new_folder.string() + "\nPassword = " + kSecret + "\n", 0600);
  std::optional<pid_t> holder_during_run;
  EXPECT_EQ(RunDaemon(command_line_, log_, [&](DaemonContext&) {
              holder_during_run = ReadRunningPid(pid_in_new_folder);
              return kExitOk;
            }),
            kExitOk) << LogText();
  EXPECT_EQ(holder_during_run, getpid());
}

TEST_F(DaemonRunTest, UnsafeConfigurationStopsTheStartAndKeepsThePasswordOutOfTheLog) {
  // Mode 0644 lets others read a file that holds a Password, so the start is refused before the
  // body runs.
  WriteConfig("PidFile = " + pid_path_.string() + "\nPassword = " + kSecret + "\n", 0644);
  bool body_ran = false;
  EXPECT_EQ(RunDaemon(command_line_, log_, [&](DaemonContext&) { return body_ran = true, kExitOk; }), kExitFailure);
  EXPECT_FALSE(body_ran);
  EXPECT_NE(LogText().find(" E gateway: The configuration file"), std::string::npos) << LogText();
  EXPECT_EQ(LogText().find(kSecret), std::string::npos);
}

TEST_F(DaemonRunTest, ServicePathsTakeTheFileSettingsAndHandOnTheOptions) {
  GatewaySettings settings;
  settings.pid_file = "/srv/t3.pid";
  settings.log_file = "/srv/t3.log";
  const ServiceControlPaths paths = DaemonServicePaths(command_line_, settings);
  EXPECT_EQ(paths.pid_file, "/srv/t3.pid");
  EXPECT_EQ(paths.log_file, "/srv/t3.log");
  // Only --config is handed on, because this command line sets no data source.
  EXPECT_EQ(paths.run_arguments, (std::vector<std::string>{"--config", *command_line_.config_file}));
  // Without a PidFile setting, the service control's default is used.
  EXPECT_EQ(DaemonServicePaths(command_line_, GatewaySettings{}).pid_file, DefaultServiceControlPaths().pid_file);
}

/// A service control that answers as told and remembers what it was asked.
class FakeServiceControl : public ServiceControl {
 public:
  ServiceState Query() override { return state; }
  // The comma operator records the call and then returns the configured result.
  HRESULT Start() override { return calls += "start ", result; }
  HRESULT Stop() override { return calls += "stop ", result; }

  ServiceState state = ServiceState::Stopped;
  HRESULT result = S_OK;
  std::string calls;
};

TEST(DaemonControl, ReportsAndExitCodes) {
  // Each row gives the state and result the fake reports, plus the expected report and exit code.
  // A stopped status exits with kExitStatusStopped, a not-installed one with kExitStatusUnknown,
  // and E_FAIL is shown as 0x80004005.
  const struct {
    DaemonCommand command;
    ServiceState state;
    HRESULT result;
    const char* report;
    int exit_code;
  } kCases[] = {
      {DaemonCommand::Status, ServiceState::Running, S_OK, "Telvane3 is running", kExitOk},
      {DaemonCommand::Status, ServiceState::Stopped, S_OK, "Telvane3 is stopped", kExitStatusStopped},
      {DaemonCommand::Status, ServiceState::NotInstalled, S_OK, "Telvane3 is not installed", kExitStatusUnknown},
      {DaemonCommand::Start, ServiceState::Stopped, S_OK, "Telvane3 started", kExitOk},
      {DaemonCommand::Start, ServiceState::Running, HRESULT_FROM_WIN32(ERROR_SERVICE_ALREADY_RUNNING),
       "Telvane3 is already running", kExitFailure},
      {DaemonCommand::Stop, ServiceState::Running, S_OK, "Telvane3 stopped", kExitOk},
      {DaemonCommand::Stop, ServiceState::Running, HRESULT_FROM_WIN32(ERROR_SERVICE_REQUEST_TIMEOUT),
       "Telvane3 did not answer in time", kExitFailure},
      {DaemonCommand::Stop, ServiceState::Running, E_FAIL, "Telvane3 failed with code 0x80004005", kExitFailure},
  };
  for (const auto& c : kCases) {
    FakeServiceControl control;
    control.state = c.state;
    control.result = c.result;
    std::string report;
    EXPECT_EQ(RunServiceCommand(c.command, control, &report), c.exit_code) << c.report;
    EXPECT_EQ(report, c.report);
    // status only queries, while start and stop each call their own method exactly once.
    const char* asked = c.command == DaemonCommand::Status ? "" : c.command == DaemonCommand::Start ? "start " : "stop ";
    EXPECT_EQ(control.calls, asked) << c.report;
  }
}

}  // namespace
