// A program run as a child of the test for as long as the test needs it. The child never
// outlives its owner: destroying the owner kills and reaps it, also when an assertion ends
// the test half-way, and a watcher stops it should the test process itself die first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/orphan_guard.h"

namespace telvane::test {

/// The child's standard streams: descriptors of the test process that become its standard
/// input, output and error, or kInherited for the test process's own.
struct ChildStreams {
  static constexpr int kInherited = -1;
  int input = kInherited;
  int output = kInherited;
  int error = kInherited;
  /// The child leads a session of its own, as a program started on a terminal of its own does.
  bool own_session = false;
};

class ChildProcess {
 public:
  /// Starts `argv` (argv[0] is the program's path) in the current environment. Only the
  /// standard streams reach it: a server it starts must not keep the test's pipes or
  /// terminals open. Should the test process die, a watcher stops the child and removes
  /// `guarded_folder` (when given). Throws std::runtime_error when the watcher cannot start.
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildStreams& streams = {},
                        const std::filesystem::path& guarded_folder = {});
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  /// Kills the child if it has not been reaped yet.
  ~ChildProcess();

  /// True from a successful start until the child has been reaped.
  bool Started() const { return pid_ > 0; }

  /// True while the child has not ended; reaps it once it has.
  bool Running();

  /// Waits as long as it takes for the child to end by itself. Its exit code; -1 when it was
  /// ended by a signal or there was no child to wait for.
  int Wait();

  /// Asks the child to stop (SIGTERM) and waits up to `limit`, then kills it. Its exit code;
  /// -1 when it had to be killed, was ended by a signal or there was no child to stop.
  int Terminate(std::chrono::milliseconds limit);

  /// Ends the child at once (SIGKILL), as a crash or a power cut would, and reaps it.
  void Kill();

 private:
  /// Takes the child's `status` once it has been reaped; its exit code or -1.
  int Reaped(int status);

  pid_t pid_ = -1;
  std::unique_ptr<OrphanGuard> guard_;
};

}  // namespace telvane::test
