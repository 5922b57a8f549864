// The daemon's pid file: created and locked for the daemon's whole life, so that a second
// instance, the service control and the status query can tell a live daemon from a file left
// behind by one that died.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "platform/hresult.h"
#include "platform/unique_fd.h"

/// A pid file held by this process. The lock (flock) is what marks the daemon as alive: the
/// kernel drops it when the process ends, however it ends.
class PidFile {
 public:
  PidFile() = default;
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;
  /// Removes the file if this object holds it.
  ~PidFile();

  /// Creates `path` (or takes over a stale file there), locks it and writes this process's
  /// id. A symbolic link at `path` is never followed, and a file there that is no regular file
  /// or belongs to another user is left alone. Returns S_OK; the sharing-violation code when a
  /// live process holds the file; the access-denied code for a file of another user or of
  /// another kind; the wrapped errno of any other failure.
  HRESULT Acquire(const std::filesystem::path& path);

  /// Removes the file and drops the lock; nothing happens when nothing is held.
  void Release();

  /// True while the file is held.
  bool Held() const { return fd_.Valid(); }

  /// True when Acquire found a file left behind by a process that is gone.
  bool TookOverStale() const { return took_over_stale_; }

 private:
  HRESULT TryLock(const std::filesystem::path& path, bool* retry);

  UniqueFd fd_;
  std::filesystem::path path_;
  bool took_over_stale_ = false;
};

/// What the pid file at a path tells. Only a file of this process's own (effective) user may
/// be acted on: another user could have written any process's id into it.
struct PidFileReading {
  /// The id of the process that holds the file; nullopt when no process holds it (no file, a
  /// stale one, or something else than a regular file). A holder that has not written its id
  /// yet gives 0.
  std::optional<pid_t> holder;
  /// The owner of a file that belongs to another user; its holder must not be signalled.
  std::optional<uid_t> foreign_owner;
};

/// Reads the pid file at `path`, never through a symbolic link and never waiting on a file
/// that is no regular file.
PidFileReading ReadPidFile(const std::filesystem::path& path);

/// ReadPidFile(path).holder, whoever owns the file: it tells whether a daemon runs, which is
/// all a reader that only shows the service's state needs. Signal a pid only after checking
/// ReadPidFile's foreign_owner.
std::optional<pid_t> ReadRunningPid(const std::filesystem::path& path);
