/*
 * Tests PidFile, which holds a pid file. Acquire creates the file or takes over a stale one,
 * writes the process id and a newline, and holds a lock. Release and the destructor remove the
 * file. ReadRunningPid gives a pid only while some holder has the lock, even if the file itself
 * stays. The tests cover a second holder in this process or in a forked child, leftover files, a
 * file owned by another user, and links, FIFOs and folders placed at the path.
 */
#include "platform/pid_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win_error.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

// For process 1234 this is "1234\n", the exact text a holder writes.
const std::string kOwnPidLine = std::to_string(getpid()) + "\n";

class PidFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Declared after dir_, so dir_ is built before this path is taken from it.
  const std::filesystem::path path_ = dir_ / "telvane3.pid";
};

TEST_F(PidFileTest, HoldsTheFileWithItsPidAndRemovesItOnRelease) {
  {
    // Destroyed at the end of the block, which releases the lock and removes the file.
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
  // Refused while the first holder, in this same process, keeps the lock.
  EXPECT_EQ(second.Acquire(path_), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(ReadFileText(path_), kOwnPidLine) << "the refused holder must leave the file alone";
  first.Release();
  EXPECT_EQ(second.Acquire(path_), S_OK);
  EXPECT_FALSE(second.TookOverStale()) << "the first holder removed its file";
}

// What a daemon leaves behind when it dies without cleaning up: the file stays, the lock goes.
TEST_F(PidFileTest, StaleFilesAreTakenOver) {
  // The second leftover names a living process that does not hold the lock, so a pid alone does
  // not count as a holder.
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
    // The holder from the round before removed its file, so each round starts from only the
    // leftover written here.
    WriteFileText(path_, leftover.content);
    PidFile pid_file;
    ASSERT_EQ(pid_file.Acquire(path_), S_OK);
    EXPECT_TRUE(pid_file.TookOverStale());
    EXPECT_EQ(ReadFileText(path_), kOwnPidLine);
  }
}

TEST_F(PidFileTest, AnotherProcessHoldsTheFileUntilItIsKilled) {
  int ready[2];
  // The child reports through this pipe once it holds the file, so the parent never checks too
  // early.
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PidFile held;
    const char ok = held.Acquire(path_) == S_OK ? '1' : '0';
    // The child sends '1' if Acquire succeeded and '0' if it failed, then sleeps until it is
    // killed.
    [[maybe_unused]] const ssize_t n = write(ready[1], &ok, 1);
    pause();
    // _exit skips atexit handlers and static destructors, so the child never tears down state it
    // shares with the parent.
    _exit(0);
  }
  // With its own copy of the write end closed, the parent's read returns 0 instead of hanging if
  // the child dies without writing.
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
  // Reaping the child makes sure it is gone before the file is checked.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(ReadRunningPid(path_), std::nullopt);
  ASSERT_EQ(ours.Acquire(path_), S_OK);
  EXPECT_TRUE(ours.TookOverStale());
}

// Release removes only the file this holder made, not one put at the same path after it.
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
  // A missing folder reports ERROR_FILE_NOT_FOUND and leaves nothing held.
  EXPECT_EQ(pid_file.Acquire(dir_ / "no-such-folder" / "telvane3.pid"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(pid_file.Held());
}

TEST_F(PidFileTest, FileOfAnotherUserIsLeftAloneAndReportedAsForeign) {
  // Skipped unless run as root, because only root can give the file to another user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the pid file to another user (chown)";
  constexpr uid_t kNobody = 65534;
  WriteFileText(path_, "4242\n");
  ASSERT_EQ(chown(path_.c_str(), kNobody, kNobody), 0);

  PidFile pid_file;
  EXPECT_EQ(pid_file.Acquire(path_), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(pid_file.Held());
  EXPECT_EQ(ReadFileText(path_), "4242\n");

  // ReadPidFile reports the file's owner when that owner is someone else, apart from whether any
  // holder has the lock.
  const PidFileReading reading = ReadPidFile(path_);
  EXPECT_EQ(reading.foreign_owner, kNobody);
  EXPECT_EQ(reading.holder, std::nullopt) << "nobody holds the lock";
}

// Names someone else could plant at the pid file's path before the daemon starts.
TEST_F(PidFileTest, NeverFollowsOrOpensWhatIsPlantedAtThePath) {
  const std::filesystem::path target = dir_ / "target";
  const struct {
    const char* name;
    std::function<void()> plant;
    bool target_exists;
  } kPlants[] = {
      {"symbolic link to an existing file",
       [&] {
         WriteFileText(target, "keep\n");
         std::filesystem::create_symlink(target, path_);
       },
       true},
      {"symbolic link to a missing file", [&] { std::filesystem::create_symlink(target, path_); }, false},
      {"FIFO", [&] { mkfifo(path_.c_str(), 0600); }, false},
      {"folder", [&] { std::filesystem::create_directory(path_); }, false},
  };
  for (const auto& plant : kPlants) {
    SCOPED_TRACE(plant.name);
    // Clears the last round's plant and its target. remove_all is used because one plant is a
    // folder.
    std::filesystem::remove_all(path_);
    std::filesystem::remove(target);
    plant.plant();

    PidFile pid_file;
    // Any failure code will do, as long as nothing is held and no pid can be read.
    EXPECT_TRUE(FAILED(pid_file.Acquire(path_)));
    EXPECT_FALSE(pid_file.Held());
    EXPECT_EQ(ReadRunningPid(path_), std::nullopt);
    // The target must not appear when it was missing, and must keep its text when it existed.
    EXPECT_EQ(std::filesystem::exists(target), plant.target_exists) << "a file was made through the link";
    if (plant.target_exists) {
      EXPECT_EQ(ReadFileText(target), "keep\n");
    }
  }
}

TEST_F(PidFileTest, LinkToAHeldPidFileIsNotRead) {
  PidFile held;
  ASSERT_EQ(held.Acquire(path_), S_OK);
  const std::filesystem::path link = dir_ / "link.pid";
  std::filesystem::create_symlink(path_, link);
  // A link to a held pid file gives no pid, while the real path does.
  EXPECT_EQ(ReadRunningPid(link), std::nullopt);
  EXPECT_EQ(ReadRunningPid(path_), getpid());
}

}  // namespace
