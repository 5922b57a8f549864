/*
 * Tests ReplaceFileAtomically. Content and mode must end up exactly as asked, whatever the umask
 * or the earlier mode, and no temporary file may remain. Symbolic links at the target or at
 * predictable temporary names must not redirect the write. A folder the caller cannot write must
 * give permission_denied and leave the old file intact. Helpers read permission bits without
 * following links, list a folder, hold a umask for a scope, and run the replacement in an
 * unprivileged child when the tests run as root.
 */
#include "platform/atomic_file.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  return status.st_mode & 07777;
}

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class ScopedUmask {
 public:
  // umask returns the previous mask, and the destructor puts it back.
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

constexpr uid_t kNobody = 65534;
constexpr int kCouldNotDropRoot = 255;

// Root writes into any folder whatever its mode, so there the replacement runs in a child that
// has given up root; the child's exit status carries the error number.
std::error_code ReplaceAsOrdinaryUser(const std::filesystem::path& target, std::string_view content,
                                      mode_t mode) {
  // Without root, the folder's mode already applies, so the call runs in this process.
  if (::geteuid() != 0) return ReplaceFileAtomically(target, content, mode);
  const pid_t child = ::fork();
  if (child == 0) {
    // Supplementary groups are cleared first, then the group is set, then the user, because after
    // setresuid the process could no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(kCouldNotDropRoot);
    }
    ::_exit(ReplaceFileAtomically(target, content, mode).value());
  }
  int status = 0;
  // A failed fork, a failed wait or a child ended by a signal all map to no_child_process.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return std::make_error_code(std::errc::no_child_process);
  }
  // The exit code is read back as an errno value, so EACCES from the child compares equal to
  // errc::permission_denied.
  return {WEXITSTATUS(status), std::generic_category()};
}

class AtomicFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::filesystem::path target_ = dir_ / "odbc.ini";
  const std::filesystem::path elsewhere_ = dir_ / "elsewhere";
};

TEST_F(AtomicFileTest, ReplacesTheContentWithExactlyTheModeAskedFor) {
  struct Case {
    const char* what;
    std::optional<mode_t> old_mode;  // nothing: no file before
    mode_t mode;
  } cases[] = {
      {"new file", std::nullopt, 0644},
      {"private file opened to readers", 0600, 0644},
      {"readable file made private", 0644, 0600},
      {"same mode kept", 0640, 0640},
  };
  // Under umask 077, group and other bits would be masked off a new file, so the 0644 and 0640
  // cases check that the requested mode is set regardless of the umask.
  const ScopedUmask strict(077);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(target_);
    if (c.old_mode) {
      // The old content is longer than the new, so leftover bytes would show if the file were
      // rewritten in place.
      WriteFileText(target_, "old content that is longer than the new\n");
      ::chmod(target_.c_str(), *c.old_mode);
    }
    ASSERT_EQ(ReplaceFileAtomically(target_, "new\n", c.mode), std::error_code());
    EXPECT_EQ(ReadFileText(target_), "new\n");
    EXPECT_EQ(ModeOf(target_), c.mode);
    EXPECT_EQ(NamesIn(dir_.path()), std::set<std::string>{"odbc.ini"}) << "no temporary file is left";
  }
}

TEST_F(AtomicFileTest, ALinkAtTheTargetIsReplacedAndWhatItPointedToIsUntouched) {
  WriteFileText(elsewhere_, "not ours\n");
  std::filesystem::create_symlink(elsewhere_, target_);
  ASSERT_EQ(ReplaceFileAtomically(target_, "new\n", 0600), std::error_code());
  // The link itself is replaced by a regular file rather than written through.
  EXPECT_FALSE(std::filesystem::is_symlink(target_));
  EXPECT_EQ(ReadFileText(target_), "new\n");
  EXPECT_EQ(ReadFileText(elsewhere_), "not ours\n");
}

// Writers used to pick "<target>.tmp.<pid>" and open it without O_EXCL: a link planted there
// sent the content wherever it pointed.
TEST_F(AtomicFileTest, ALinkPlantedAtAGuessableTemporaryNameCannotRedirectTheWrite) {
  WriteFileText(elsewhere_, "not ours\n");
  const std::filesystem::path planted[] = {
      dir_ / ("odbc.ini.tmp." + std::to_string(::getpid())),
      dir_ / "odbc.ini.tmp",
  };
  for (const auto& link : planted) std::filesystem::create_symlink(elsewhere_, link);
  ASSERT_EQ(ReplaceFileAtomically(target_, "new\n", 0600), std::error_code());
  EXPECT_EQ(ReadFileText(target_), "new\n");
  EXPECT_EQ(ReadFileText(elsewhere_), "not ours\n");
  for (const auto& link : planted) EXPECT_EQ(std::filesystem::read_symlink(link), elsewhere_);
}

TEST_F(AtomicFileTest, AFolderThatCannotBeWrittenGivesTheErrorAndKeepsTheOldFile) {
  const std::filesystem::path folder = dir_ / "locked";
  std::filesystem::create_directory(folder);
  const std::filesystem::path target = folder / "machine.reg";
  WriteFileText(target, "old\n");
  ::chmod(target.c_str(), 0644);
  ::chmod(dir_.path().c_str(), 0755);  // the ordinary user may reach the folder, not write in it
  ::chmod(folder.c_str(), 0555);

  // With the folder at 0555, the unprivileged child cannot create a new entry beside the target,
  // so the replacement has to fail.
  EXPECT_EQ(ReplaceAsOrdinaryUser(target, "new\n", 0644), std::errc::permission_denied);
  ::chmod(folder.c_str(), 0755);
  // The target must keep its old content and mode, and no temporary file may be left beside it.
  EXPECT_EQ(ReadFileText(target), "old\n");
  EXPECT_EQ(ModeOf(target), 0644u);
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"machine.reg"});
}

}  // namespace
