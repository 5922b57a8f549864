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
  /// id. Returns S_OK; the sharing-violation code when a live process holds the file; the
  /// wrapped errno of any other failure.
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

/// The id of the process that holds the pid file at `path`; nullopt when no process holds
/// it (no file, or a stale one). A holder that has not written its id yet gives 0.
std::optional<pid_t> ReadRunningPid(const std::filesystem::path& path);
