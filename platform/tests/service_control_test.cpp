#include "platform/service_control.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/module_path.h"
#include "platform/pid_file.h"
#include "testsupport/file_text.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// A uid other than root's, used to give the pid file a foreign owner.
constexpr uid_t kNobody = 65534;

// This test program doubles as the daemon that the service control launches: started as
// "<this program> run PID_FILE..." with the variable below set, it plays the daemon in the
// way the variable's value says and never reaches the tests.
constexpr char kStandInVariable[] = "TELVANE_TEST_STAND_IN";
constexpr char kStandInServes[] = "serve";    // holds the pid file until SIGTERM
constexpr char kStandInFails[] = "fail";      // ends at once, as a daemon with a bad setting
constexpr char kStandInLingers[] = "linger";  // holds the pid file and ignores SIGTERM

/// The arguments this process was started with, argv[0] left out.
std::vector<std::string> OwnArguments() {
  std::vector<std::string> args;
  // /proc/self/cmdline holds the arguments, each ended by a NUL byte, so splitting on NUL yields
  // them in order with no empty last entry.
  std::istringstream cmdline(ReadFileText("/proc/self/cmdline"));
  for (std::string arg; std::getline(cmdline, arg, '\0');) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

/// What the stand-in tells its log about how it was started.
void ReportLaunch(const std::vector<std::string>& args) {
  struct stat in {};
  struct stat null_device {};
  // Standard input counts as /dev/null when its device number matches that of /dev/null.
  const bool stdin_is_null = fstat(STDIN_FILENO, &in) == 0 && stat("/dev/null", &null_device) == 0 &&
                             in.st_rdev == null_device.st_rdev;
  std::string report = "args:";
  for (const std::string& arg : args) report += " " + arg;
  report += std::string("\nstdin null: ") + (stdin_is_null ? "yes" : "no");
  // getsid(0) equals the pid only in a session leader, which shows the daemon was started in a new
  // session.
  report += std::string("\nsession leader: ") + (getsid(0) == getpid() ? "yes" : "no") + "\n";
  // A single write to stderr; the log test expects exactly this text in the log file.
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, report.data(), report.size());
}

[[noreturn]] void PlayDaemon(const std::string& mode, const std::vector<std::string>& args) {
  ReportLaunch(args);
  // Exit code 3 comes before the pid file is taken, so the control sees the process end while it
  // is still starting.
  if (mode == kStandInFails) _exit(3);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // SIGTERM is blocked before the pid file exists, so an early Stop is queued for sigwait instead
  // of killing the process by default.
  sigprocmask(SIG_BLOCK, &term, nullptr);
  PidFile pid_file;
  // args[0] is "run", so args[1] is the pid file path; failing to take the file ends the process
  // with code 4.
  if (FAILED(pid_file.Acquire(args.at(1)))) _exit(4);
  // In serve mode the first SIGTERM ends the loop; in linger mode the loop waits again, so only
  // SIGKILL ends the process.
  for (int signal_number = 0; sigwait(&term, &signal_number) == 0 && mode == kStandInLingers;) {
  }
  // Releasing the pid file lets the first test find it gone once the daemon has stopped.
  pid_file.Release();
  _exit(0);
}

// Runs during static initialization, before any test. Without the variable the command line is not
// even read, and PlayDaemon never returns.
const bool kPlayedDaemon = [] {
  const char* mode = getenv(kStandInVariable);
  const std::vector<std::string> args = mode ? OwnArguments() : std::vector<std::string>{};
  if (args.size() >= 2 && args[0] == "run") PlayDaemon(mode, args);
  return false;
}();

class ServiceControlTest : public ::testing::Test {
 protected:
  ServiceControlTest() {
    // The program to launch is this test binary; the log folder does not exist yet, so Start has
    // to create it.
    paths_.program = ProgramPath();
    paths_.pid_file = dir_ / "telvane3.pid";
    paths_.log_file = dir_ / "log" / "gateway.log";
    // The pid file path comes first among the run arguments, which is where PlayDaemon expects it.
    paths_.run_arguments = {paths_.pid_file.string(), "--dsn", "Telvane Test"};
  }

  std::unique_ptr<ServiceControl> Control(std::chrono::milliseconds timeout = 10s) {
    // Only the timeout varies between tests; the other timing value is fixed at 10 ms.
    return MakePidFileServiceControl(paths_, ServiceControlTiming{10ms, timeout});
  }

  TempDir dir_;
  ServiceControlPaths paths_;
};

TEST_F(ServiceControlTest, StartsQueriesAndStopsTheDaemon) {
  ScopedEnv stand_in(kStandInVariable, kStandInServes);
  auto control = Control();
  EXPECT_EQ(control->Query(), ServiceState::Stopped);

  ASSERT_EQ(control->Start(), S_OK);
  EXPECT_EQ(control->Query(), ServiceState::Running);
  const std::optional<pid_t> daemon = ReadRunningPid(paths_.pid_file);
  ASSERT_TRUE(daemon.has_value());
  // The pid in the file belongs to the launched daemon, not to this test process.
  EXPECT_NE(*daemon, getpid());
  EXPECT_EQ(control->Start(), HRESULT_FROM_WIN32(ERROR_SERVICE_ALREADY_RUNNING));

  ASSERT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(control->Query(), ServiceState::Stopped);
  EXPECT_FALSE(std::filesystem::exists(paths_.pid_file)) << "the daemon removes its pid file";
  // kill with signal 0 sends nothing and only checks whether the process exists.
  EXPECT_EQ(kill(*daemon, 0), -1) << "Stop waits until the process is gone";
  EXPECT_EQ(control->Stop(), HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE));
}

TEST_F(ServiceControlTest, DaemonRunsDetachedWithItsArgumentsAndItsLog) {
  ScopedEnv stand_in(kStandInVariable, kStandInServes);
  auto control = Control();
  ASSERT_EQ(control->Start(), S_OK);
  ASSERT_EQ(control->Stop(), S_OK);
  // The log shows the arguments, stdin taken from /dev/null, and a new session.
  EXPECT_EQ(ReadFileText(paths_.log_file), "args: run " + paths_.pid_file.string() +
                                           " --dsn Telvane Test\nstdin null: yes\nsession leader: yes\n");
}

TEST_F(ServiceControlTest, DaemonThatEndsWhileStartingIsReported) {
  ScopedEnv stand_in(kStandInVariable, kStandInFails);
  EXPECT_EQ(Control()->Start(), HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED));
  EXPECT_EQ(Control()->Query(), ServiceState::Stopped);
}

TEST_F(ServiceControlTest, StopGivesUpAfterTheTimeout) {
  ScopedEnv stand_in(kStandInVariable, kStandInLingers);
  ASSERT_EQ(Control()->Start(), S_OK);
  const pid_t daemon = ReadRunningPid(paths_.pid_file).value_or(0);
  ASSERT_GT(daemon, 0);
  // The lingering daemon ignores SIGTERM, so a 200 ms Stop times out and leaves it running.
  EXPECT_EQ(Control(200ms)->Stop(), HRESULT_FROM_WIN32(ERROR_SERVICE_REQUEST_TIMEOUT));
  EXPECT_EQ(Control()->Query(), ServiceState::Running);
  kill(daemon, SIGKILL);
  waitpid(daemon, nullptr, 0);
}

TEST_F(ServiceControlTest, LogIsNeverWrittenThroughASymbolicLink) {
  ScopedEnv stand_in(kStandInVariable, kStandInServes);
  const std::filesystem::path target = dir_ / "target";
  WriteFileText(target, "keep\n");
  std::filesystem::create_directories(paths_.log_file.parent_path());
  std::filesystem::create_symlink(target, paths_.log_file);
  // The log path is a symbolic link to an existing file, and Start must fail without writing
  // through it or leaving a daemon running.
  EXPECT_TRUE(FAILED(Control()->Start()));
  EXPECT_EQ(ReadFileText(target), "keep\n");
  EXPECT_EQ(Control()->Query(), ServiceState::Stopped);
}

TEST_F(ServiceControlTest, MissingProgramIsNotInstalled) {
  // A program path that does not exist makes the service count as not installed for Query, Start
  // and Stop.
  paths_.program = dir_ / "TelvaneGateway";
  auto control = Control();
  EXPECT_EQ(control->Query(), ServiceState::NotInstalled);
  EXPECT_EQ(control->Start(), HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(control->Stop(), HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST_F(ServiceControlTest, PidFileOfAnotherUserIsNeitherTrustedNorSignalled) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the pid file to another user (chown)";
  // A process that would die of the SIGTERM a trusting Stop sends to the pid in the file.
  const pid_t bystander = fork();
  ASSERT_GE(bystander, 0);
  if (bystander == 0) {
    pause();
    _exit(0);
  }
  WriteFileText(paths_.pid_file, std::to_string(bystander) + "\n");
  ASSERT_EQ(chown(paths_.pid_file.c_str(), kNobody, kNobody), 0);
  // Held, as by a live daemon: only then would a trusting control believe the pid.
  const int lock_fd = open(paths_.pid_file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(lock_fd, LOCK_EX), 0);

  // The file is locked and names a live process, but it is owned by another user. Query therefore
  // reports Other, Stop and Start refuse, the bystander gets no signal, and no daemon is launched.
  auto control = Control(200ms);
  EXPECT_EQ(control->Query(), ServiceState::Other);
  EXPECT_EQ(control->Stop(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(control->Start(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  // WNOHANG returns 0 while the child is still alive.
  EXPECT_EQ(waitpid(bystander, nullptr, WNOHANG), 0) << "the pid from the file was signalled";
  EXPECT_FALSE(std::filesystem::exists(paths_.log_file)) << "Start launched a daemon";

  close(lock_fd);
  kill(bystander, SIGKILL);
  waitpid(bystander, nullptr, 0);
}

TEST(ServiceControlPaths, DefaultPidFileAndLogByEnvironment) {
  // The pid file goes in the first folder of the colon-separated unit runtime list, so
  // "/run/telvane:/run/other" gives /run/telvane/telvane3.pid. Otherwise it goes in /run/telvane
  // when the leading flag is set, then in the session runtime folder, and with none of these it is
  // empty, meaning refused. The log follows the unit logs folder, then /var/log/telvane under the
  // flag, then the state folder, then home/.local/state, so an empty home gives a path from the
  // filesystem root.
  const struct {
    const char* name;
    ServiceEnvironment environment;
    const char* pid_file;
    const char* log_file;
  } kCases[] = {
      {"systemd unit", {true, "/run/telvane", "", "/var/log/telvane", "", "/root"},
       "/run/telvane/telvane3.pid", "/var/log/telvane/gateway.log"},
      {"systemd unit of a service user", {false, "/run/telvane", "", "/var/log/telvane", "", "/"},
       "/run/telvane/telvane3.pid", "/var/log/telvane/gateway.log"},
      {"systemd names the first folder of several", {false, "/run/telvane:/run/other", "", "/var/log/telvane:/x", "", "/"},
       "/run/telvane/telvane3.pid", "/var/log/telvane/gateway.log"},
      {"unit folders win over the session's", {false, "/run/telvane", "/run/user/1000", "", "", "/home/op"},
       "/run/telvane/telvane3.pid", "/home/op/.local/state/telvane/gateway.log"},
      {"root without systemd", {true, "", "/run/user/0", "", "", "/root"},
       "/run/telvane/telvane3.pid", "/var/log/telvane/gateway.log"},
      {"user session", {false, "", "/run/user/1000", "", "/home/op/state", "/home/op"},
       "/run/user/1000/telvane3.pid", "/home/op/state/telvane/gateway.log"},
      {"no runtime folder: refused", {false, "", "", "", "", "/home/op"},
       "", "/home/op/.local/state/telvane/gateway.log"},
      {"no runtime folder and no home: refused", {false, "", "", "", "", ""},
       "", "/.local/state/telvane/gateway.log"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefaultPidFile(c.environment), c.pid_file);
    EXPECT_EQ(DefaultLogFile(c.environment), c.log_file);
  }
}

TEST(ServiceControlPaths, DefaultsComeFromThisProcessAndSitBesideTheProgram) {
  // RUNTIME_DIRECTORY and LOGS_DIRECTORY supply the unit folders; the program is TelvaneGateway in
  // this binary's folder, and the default run arguments are empty.
  ScopedEnv runtime("RUNTIME_DIRECTORY", "/run/telvane-test");
  ScopedEnv logs("LOGS_DIRECTORY", "/var/log/telvane-test");
  const ServiceControlPaths paths = DefaultServiceControlPaths();
  EXPECT_EQ(paths.program, ProgramPath().parent_path() / "TelvaneGateway");
  EXPECT_EQ(paths.pid_file, "/run/telvane-test/telvane3.pid");
  EXPECT_EQ(paths.log_file, "/var/log/telvane-test/gateway.log");
  EXPECT_TRUE(paths.run_arguments.empty());
}

}  // namespace
