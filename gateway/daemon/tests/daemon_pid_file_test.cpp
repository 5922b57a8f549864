/*
 * Tests PidFileRefusal, which returns an empty string when the pid file may be used and otherwise
 * a message naming the settings file. Also tests CreatePidFileFolder.
 */
#include "gateway/daemon/daemon_pid_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/pid_file.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr char kConfig[] = "/etc/telvane/gateway.conf";

class DaemonPidFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::filesystem::path pid_path_ = dir_ / "telvane3.pid";
};

// An empty path, as when there is no runtime folder, is refused with a hint to set PidFile.
TEST_F(DaemonPidFileTest, NoPathNamesTheSettingsThatGiveOne) {
  const std::string refusal = PidFileRefusal({}, kConfig);
  EXPECT_EQ(refusal, std::string("No folder for the pid file: set XDG_RUNTIME_DIR, or PidFile in the settings file ") + kConfig);
}

// Missing, stale and currently held files of this user are all accepted, so the check concerns
// ownership, not whether a process runs.
TEST_F(DaemonPidFileTest, OwnFilesAndMissingOnesAreUsable) {
  EXPECT_EQ(PidFileRefusal(pid_path_, kConfig), "") << "no file yet";
  WriteFileText(pid_path_, "4242\n");
  EXPECT_EQ(PidFileRefusal(pid_path_, kConfig), "") << "a stale file of our own";
  PidFile held;
  ASSERT_EQ(held.Acquire(pid_path_), S_OK);
  EXPECT_EQ(PidFileRefusal(pid_path_, kConfig), "") << "a live daemon's file";
}

TEST_F(DaemonPidFileTest, FileOfAnotherUserIsRefusedByName) {
  // chown needs root; the expected message then names both the file's user id and this user's id.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the pid file to another user (chown)";
  WriteFileText(pid_path_, "4242\n");
  ASSERT_EQ(chown(pid_path_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(PidFileRefusal(pid_path_, kConfig),
            "The pid file " + pid_path_.string() +
                " belongs to user id 65534, not to this user (id 0), and is not trusted: remove it, or set PidFile "
                "in the settings file " + kConfig);
}

TEST_F(DaemonPidFileTest, MissingFolderIsMadeOneLevelOnly) {
  CreatePidFileFolder(dir_ / "run" / "telvane3.pid");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "run"));
  // Only the pid file's direct folder is created; when "a" is missing as well, nothing is made.
  CreatePidFileFolder(dir_ / "a" / "b" / "telvane3.pid");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));
}

}  // namespace
