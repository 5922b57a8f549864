#include "platform/pid_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <string>
#include <thread>

#include "platform/win_error.h"

namespace {

// A status query holds the lock for a moment, and a starting daemon holds it before it has
// written its id; a few short retries get past both without mistaking them for a live daemon.
constexpr int kLockAttempts = 50;
constexpr std::chrono::milliseconds kLockRetryPause{2};
constexpr mode_t kPidFileMode = 0644;

/// The process id written in the file, or 0 when the file holds none.
pid_t ReadPidText(int fd) {
  std::array<char, 32> text{};
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  if (n <= 0) return 0;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + n, pid);
  return ec == std::errc{} && end != text.data() ? pid : 0;
}

/// True when a process with id `pid` exists (even one we may not signal).
bool ProcessAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

/// True when `path` still names the file open on `fd`.
bool SameFile(int fd, const std::filesystem::path& path) {
  struct stat open_file {};
  struct stat named {};
  if (::fstat(fd, &open_file) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

/// True when the file open on `fd` is a regular file of this process's effective user.
bool OwnRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

/// Opens the pid file, creating it when it does not exist; `created` tells which happened. A
/// file that was there already is kept only when it is our own regular file: a daemon must
/// not lock, truncate or later remove what another user put at its name.
UniqueFd OpenPidFile(const std::filesystem::path& path, bool* created) {
  // O_NONBLOCK: opening a FIFO planted at the name must not hang the daemon.
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  UniqueFd fd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, kPidFileMode));
  *created = fd.Valid();
  if (fd.Valid() || errno != EEXIST) return fd;
  fd.Reset(::open(path.c_str(), kFlags));
  if (fd.Valid() && !OwnRegularFile(fd.Get())) {
    fd.Reset();
    errno = EACCES;
  }
  return fd;
}

/// Replaces the file's content by this process's id and a line feed.
HRESULT WriteOwnPid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0) return HResultFromErrno(errno);
  const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
  if (n < 0) return HResultFromErrno(errno);
  return static_cast<std::size_t>(n) == text.size() ? S_OK : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
}

}  // namespace

PidFile::~PidFile() { Release(); }

HRESULT PidFile::Acquire(const std::filesystem::path& path) {
  Release();
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    bool retry = false;
    const HRESULT hr = TryLock(path, &retry);
    if (!retry) return hr;
    std::this_thread::sleep_for(kLockRetryPause);
  }
  return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
}

HRESULT PidFile::TryLock(const std::filesystem::path& path, bool* retry) {
  bool created = false;
  UniqueFd fd = OpenPidFile(path, &created);
  if (!fd.Valid()) return HResultFromErrno(errno);
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return HResultFromErrno(errno);
    // A holder whose id names no living process is a query or a daemon still starting.
    *retry = !ProcessAlive(ReadPidText(fd.Get()));
    return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
  }
  // The previous holder removes the file on its way out, perhaps between our open and lock.
  if (!SameFile(fd.Get(), path)) {
    *retry = true;
    return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
  }
  if (const HRESULT hr = WriteOwnPid(fd.Get()); FAILED(hr)) return hr;
  fd_ = std::move(fd);
  path_ = path;
  took_over_stale_ = !created;
  return S_OK;
}

void PidFile::Release() {
  if (!fd_.Valid()) return;
  // Remove only our own file: never one that a later daemon created under the same name.
  if (SameFile(fd_.Get(), path_)) ::unlink(path_.c_str());
  fd_.Reset();
  path_.clear();
}

PidFileReading ReadPidFile(const std::filesystem::path& path) {
  PidFileReading reading;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.Valid()) return reading;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return reading;
  if (info.st_uid != ::geteuid()) reading.foreign_owner = info.st_uid;
  // A lock we can take is a lock nobody holds: the file is stale.
  if (::flock(fd.Get(), LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return reading;
  reading.holder = ReadPidText(fd.Get());
  return reading;
}

std::optional<pid_t> ReadRunningPid(const std::filesystem::path& path) { return ReadPidFile(path).holder; }
