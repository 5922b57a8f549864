#include "platform/pid_file.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win_error.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

const std::string kOwnPidLine = std::to_string(getpid()) + "\n";

class PidFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::filesystem::path path_ = dir_ / "telvane3.pid";
};

TEST_F(PidFileTest, HoldsTheFileWithItsPidAndRemovesItOnRelease) {
  {
    PidFile pid_file;
    ASSERT_EQ(pid_file.Acquire(path_), S_OK);
    EXPECT_TRUE(pid_file.Held());
    EXPECT_FALSE(pid_file.TookOverStale());
    EXPECT_EQ(ReadFileText(path_), kOwnPidLine);
    EXPECT_EQ(ReadRunningPid(path_), getpid());
  }
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(ReadRunningPid(path_), std::nullopt);
}

TEST_F(PidFileTest, SecondHolderIsRefusedUntilTheFirstReleases) {
  PidFile first;
  ASSERT_EQ(first.Acquire(path_), S_OK);
  PidFile second;
  EXPECT_EQ(second.Acquire(path_), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(ReadFileText(path_), kOwnPidLine) << "the refused holder must leave the file alone";
  first.Release();
  EXPECT_EQ(second.Acquire(path_), S_OK);
  EXPECT_FALSE(second.TookOverStale()) << "the first holder removed its file";
}

// What a daemon leaves behind when it dies without cleaning up: the file stays, the lock goes.
TEST_F(PidFileTest, StaleFilesAreTakenOver) {
  const struct {
    const char* name;
    std::string content;
  } kLeftovers[] = {
      {"pid of a process that is gone", "2147483646\n"},
      {"pid of a living process without the lock", "1\n"},
      {"empty", ""},
      {"not a number", "telvane\n"},
  };
  for (const auto& leftover : kLeftovers) {
    SCOPED_TRACE(leftover.name);
    WriteFileText(path_, leftover.content);
    PidFile pid_file;
    ASSERT_EQ(pid_file.Acquire(path_), S_OK);
    EXPECT_TRUE(pid_file.TookOverStale());
    EXPECT_EQ(ReadFileText(path_), kOwnPidLine);
  }
}

TEST_F(PidFileTest, AnotherProcessHoldsTheFileUntilItIsKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PidFile held;
    const char ok = held.Acquire(path_) == S_OK ? '1' : '0';
    [[maybe_unused]] const ssize_t n = write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, '1');

  EXPECT_EQ(ReadRunningPid(path_), child);
  PidFile ours;
  EXPECT_EQ(ours.Acquire(path_), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));

  // SIGKILL leaves no chance to remove the file: it stays behind, stale.
  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(ReadRunningPid(path_), std::nullopt);
  ASSERT_EQ(ours.Acquire(path_), S_OK);
  EXPECT_TRUE(ours.TookOverStale());
}

TEST_F(PidFileTest, ReleaseLeavesAFileThatReplacedOurs) {
  PidFile pid_file;
  ASSERT_EQ(pid_file.Acquire(path_), S_OK);
  std::filesystem::remove(path_);
  WriteFileText(path_, "4242\n");
  pid_file.Release();
  EXPECT_EQ(ReadFileText(path_), "4242\n");
}

TEST_F(PidFileTest, MissingFolderIsReported) {
  PidFile pid_file;
  EXPECT_EQ(pid_file.Acquire(dir_ / "no-such-folder" / "telvane3.pid"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(pid_file.Held());
}

}  // namespace
