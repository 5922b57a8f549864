// Stops a process the test started (a database server, a program under test) and removes
// its folder should the test process end before it could do so itself (a crash, an abort
// from a sanitizer, a kill by the test runner's time-out).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace telvane::test {

class OrphanGuard {
 public:
  /// Starts a watcher process that waits for this process to end and then stops `server`
  /// (SIGQUIT, SIGKILL after a bounded wait) and removes `folder`, unless it is empty.
  /// Throws std::runtime_error when the watcher cannot be started.
  OrphanGuard(pid_t server, const std::filesystem::path& folder);
  OrphanGuard(const OrphanGuard&) = delete;
  OrphanGuard& operator=(const OrphanGuard&) = delete;
  /// Ends the watcher without it touching the server: the owner has stopped it already.
  ~OrphanGuard();

 private:
  pid_t owner_;
  pid_t watcher_ = -1;
  int owner_end_ = -1;  // write end of the pipe whose closing tells the watcher we are gone
};

}  // namespace telvane::test
