#include "platform/registry_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/unique_fd.h"

namespace registry {

namespace {

constexpr mode_t kHiveMode = 0644;
constexpr std::size_t kReadChunk = 16 * 1024;

std::filesystem::path LockPathOf(const std::filesystem::path& hive) {
  std::filesystem::path lock = hive;
  lock += ".lock";
  return lock;
}

/// Opens the lock file beside `hive` and takes the lock; invalid when the lock file
/// cannot be opened. The lock ends when the descriptor closes.
UniqueFd LockHive(const std::filesystem::path& hive, int open_flags, int lock_operation) {
  UniqueFd fd(::open(LockPathOf(hive).c_str(), open_flags | O_CREAT | O_CLOEXEC, kHiveMode));
  if (!fd.Valid()) return fd;
  while (::flock(fd.Get(), lock_operation) != 0)
    if (errno != EINTR) return UniqueFd{};
  return fd;
}

/// Reads `hive` into `*text`; `*mode` becomes the file's permission bits, or stays as it was
/// when there is no file yet.
DWORD ReadUnlocked(const std::filesystem::path& hive, std::string* text, mode_t* mode) {
  text->clear();
  UniqueFd fd(::open(hive.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return errno == ENOENT || errno == ENOTDIR ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0 || static_cast<std::uintmax_t>(status.st_size) > kMaxHiveFile)
    return ERROR_ACCESS_DENIED;
  *mode = status.st_mode & 07777;
  char buffer[kReadChunk];
  for (;;) {
    const ssize_t count = ::read(fd.Get(), buffer, sizeof buffer);
    if (count == 0) return ERROR_SUCCESS;
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return ERROR_ACCESS_DENIED;
    // The file may be something that grows while read, such as a pipe or a device.
    if (text->size() + static_cast<std::size_t>(count) > kMaxHiveFile) return ERROR_ACCESS_DENIED;
    text->append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

DWORD ReadHiveFile(const std::filesystem::path& hive, std::string* text) {
  // Writers replace the file atomically, so a reader that cannot open the lock file (a
  // read-only folder) still sees a whole file, old or new.
  const UniqueFd lock = LockHive(hive, O_RDONLY, LOCK_SH);
  mode_t mode = kHiveMode;
  return ReadUnlocked(hive, text, &mode);
}

DWORD UpdateHiveFile(const std::filesystem::path& hive, const HiveUpdate& update) {
  std::error_code ec;
  if (hive.has_parent_path()) std::filesystem::create_directories(hive.parent_path(), ec);
  if (ec) return ERROR_ACCESS_DENIED;
  const UniqueFd lock = LockHive(hive, O_RDWR, LOCK_EX);
  if (!lock.Valid()) return ERROR_ACCESS_DENIED;
  std::string current;
  // Other programs may be meant to read the hive or not: a rewrite keeps the mode it has.
  mode_t mode = kHiveMode;
  if (DWORD error = ReadUnlocked(hive, &current, &mode); error != ERROR_SUCCESS) return error;
  DWORD result = ERROR_SUCCESS;
  std::optional<std::string> replacement = update(current, &result);
  if (result != ERROR_SUCCESS || !replacement) return result;
  return ReplaceFileAtomically(hive, *replacement, mode) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

}  // namespace registry
