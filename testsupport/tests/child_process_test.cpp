// The child process every test starts programs with: what it hands the program, how each
// way of ending it reports, and that the program never outlives its owner, not even when
// the test process dies without a word.
#include "testsupport/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/file_text.h"
#include "testsupport/run_process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait_until.h"

namespace telvane::test {
namespace {

using namespace std::chrono_literals;

constexpr char kShell[] = "/bin/sh";
/// How long a child may take to start, to write a file or to die.
constexpr auto kChildWait = 10s;

/// The shell running `script`.
std::vector<std::string> Shell(const std::string& script) { return {kShell, "-c", script}; }

/// The process ID a child wrote to `file` once it has; 0 when it did not in time.
pid_t PidWrittenTo(const std::filesystem::path& file) {
  pid_t pid = 0;
  WaitUntil([&] { return (std::istringstream(ReadFileText(file)) >> pid) && pid > 0; }, kChildWait);
  return pid;
}

/// True when `pid` has ended: no such process, or one that has died and waits for its reaper.
bool Gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::istringstream stat(ReadFileText("/proc/" + std::to_string(pid) + "/stat"));
  std::string id, name, state;
  stat >> id >> name >> state;
  return state == "Z";
}

struct EndingCase {
  const char* name;
  std::string script;
  int exit_code;
};

class ChildEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ChildEnding, WaitGivesTheExitCode) {
  ChildProcess child(Shell(GetParam().script));
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), GetParam().exit_code);
  EXPECT_FALSE(child.Started()) << "a reaped child is no longer there";
  EXPECT_EQ(child.Wait(), -1) << "nothing is left to wait for";
}

INSTANTIATE_TEST_SUITE_P(Endings, ChildEnding,
                         ::testing::Values(EndingCase{"Success", "exit 0", 0}, EndingCase{"Failure", "exit 3", 3},
                                           EndingCase{"Signal", "kill -KILL $$", -1}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ChildProcessTest, ProgramThatCannotRunIsNotStarted) {
  TempDir dir;
  ChildProcess child({(dir / "no-such-program").string()});
  EXPECT_FALSE(child.Started());
  EXPECT_FALSE(child.Running());
  EXPECT_EQ(child.Wait(), -1);
  EXPECT_EQ(child.Terminate(1s), -1);
}

struct TerminateCase {
  const char* name;
  std::string script;
  std::chrono::milliseconds limit;
  int exit_code;
};

class ChildTermination : public ::testing::TestWithParam<TerminateCase> {};

TEST_P(ChildTermination, TerminateAsksFirstAndKillsWhenIgnored) {
  TempDir dir;
  const std::filesystem::path ready = dir / "ready";
  ChildProcess child(Shell(GetParam().script + " echo $$ > " + ready.string() + "; while :; do sleep 0.01; done"));
  ASSERT_NE(PidWrittenTo(ready), 0) << "the shell has set its trap";
  EXPECT_TRUE(child.Running());
  EXPECT_EQ(child.Terminate(GetParam().limit), GetParam().exit_code);
  EXPECT_FALSE(child.Running());
}

INSTANTIATE_TEST_SUITE_P(
    Children, ChildTermination,
    ::testing::Values(TerminateCase{"StopsWhenAsked", "trap 'exit 7' TERM;", kChildWait, 7},
                      TerminateCase{"IgnoresTheRequest", "trap '' TERM;", 100ms, -1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ChildProcessTest, DestroyingTheOwnerKillsAndReapsTheChild) {
  TempDir dir;
  pid_t pid = 0;
  {
    ChildProcess child(Shell("echo $$ > " + (dir / "pid").string() + "; exec sleep 100"));
    pid = PidWrittenTo(dir / "pid");
    ASSERT_NE(pid, 0);
  }
  EXPECT_NE(kill(pid, 0), 0) << "neither running nor left unreaped";
}

// The owner is a copy of the test process that ends with _exit, so its ChildProcess is never
// destroyed, as after a crash.
TEST(ChildProcessTest, WatcherStopsTheChildAndRemovesTheFolderWhenTheOwnerDies) {
  TempDir dir;
  const std::filesystem::path guarded = dir / "guarded";
  std::filesystem::create_directory(guarded);
  const std::filesystem::path pid_file = dir / "pid";
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    const ChildProcess child(Shell("echo $$ > " + pid_file.string() + "; exec sleep 100"), {}, guarded);
    _exit(child.Started() && PidWrittenTo(pid_file) != 0 ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the owner started its child";
  const pid_t orphan = PidWrittenTo(pid_file);
  ASSERT_NE(orphan, 0);
  EXPECT_TRUE(WaitUntil([&] { return Gone(orphan); }, kChildWait));
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(guarded); }, kChildWait));
}

struct SessionCase {
  const char* name;
  bool own_session;
};

class ChildSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ChildSession, LeadsASessionOnlyWhenAsked) {
  TempDir dir;
  const std::filesystem::path ids = dir / "ids";
  // The fields of /proc/PID/stat: pid (comm) state ppid pgrp session ...
  ChildProcess child(Shell("set -- $(cat /proc/$$/stat); echo $1 $6 > " + ids.string()),
                     {.own_session = GetParam().own_session});
  ASSERT_EQ(child.Wait(), 0);
  std::istringstream text(ReadFileText(ids));
  pid_t pid = 0;
  pid_t session = 0;
  ASSERT_TRUE(text >> pid >> session) << text.str();
  EXPECT_EQ(pid == session, GetParam().own_session);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ChildSession,
                         ::testing::Values(SessionCase{"Shared", false}, SessionCase{"OwnSession", true}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ChildProcessTest, OnlyTheStandardStreamsReachTheChild) {
  TempDir dir;
  const int inheritable = open("/dev/null", O_RDONLY);  // no O_CLOEXEC: exec alone would pass it on
  ASSERT_GE(inheritable, 0);
  const ProcessResult result = RunProcess(
      Shell("test -e /proc/$$/fd/" + std::to_string(inheritable) + " && echo open || echo closed"));
  close(inheritable);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "closed\n");
}

TEST(ChildProcessTest, RunProcessFeedsTheInputAndCollectsBothOutputs) {
  const ProcessResult result = RunProcess(Shell("read line; echo \"got $line\"; echo oops >&2; exit 4"), "hello\n");
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.out, "got hello\n");
  EXPECT_EQ(result.err, "oops\n");
}

}  // namespace
}  // namespace telvane::test
