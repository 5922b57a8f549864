/*
 * Starts a program with posix_spawn, rewiring the requested standard streams and closing every
 * other descriptor in the child, then attaches an OrphanGuard to the new pid. Running, Wait,
 * Terminate and Kill all reap through AwaitChild and finish in Reaped, which sets pid_ to -1 and
 * drops the guard. After that, every later call, the destructor's Kill included, returns at once.
 */
#include "testsupport/child_process.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "testsupport/wait_until.h"

extern char** environ;

namespace telvane::test {
namespace {

// A status no reaped child has: neither exited nor signalled, so it reads as no exit code.
constexpr int kNoStatus = -1;

/// waitpid for `pid` carrying on after an interruption by a signal: the child's pid, 0 while
/// it runs (with WNOHANG in `options`), -1 when there is no such child.
pid_t AwaitChild(pid_t pid, int* status, int options) {
  pid_t result = -1;
  do {
    result = waitpid(pid, status, options);
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildStreams& streams,
                           const std::filesystem::path& guarded_folder) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::array<std::array<int, 2>, 3> redirections = {{{streams.input, STDIN_FILENO},
                                                           {streams.output, STDOUT_FILENO},
                                                           {streams.error, STDERR_FILENO}}};
  for (const auto& [from, to] : redirections) {
    // A stream left at kInherited gets no action, so the child keeps the test's own descriptor.
    if (from != ChildStreams::kInherited) posix_spawn_file_actions_adddup2(&actions, from, to);
  }
  // Queued after the dup2 actions, this closes every descriptor above standard error in the child,
  // so no pipe or terminal of the test stays open in it.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (streams.own_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  // On failure pid_ stays -1, so Started is false, no guard is made and every later call returns
  // at once.
  if (posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ <= 0) return;
  try {
    guard_ = std::make_unique<OrphanGuard>(pid_, guarded_folder);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the running child is killed and reaped
    // here before the exception goes on.
    Kill();
    throw;
  }
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = kNoStatus;
  if (AwaitChild(pid_, &status, WNOHANG) == 0) return true;
  Reaped(status);
  return false;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = kNoStatus;
  AwaitChild(pid_, &status, 0);
  return Reaped(status);
}

int ChildProcess::Terminate(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = kNoStatus;
  // Polls without blocking until the child is reaped or `limit` passes; on time-out the child is
  // killed and the answer is -1 whatever its status.
  if (!WaitUntil([&] { return AwaitChild(pid_, &status, WNOHANG) != 0; }, limit)) {
    Kill();
    return -1;
  }
  return Reaped(status);
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = kNoStatus;
  AwaitChild(pid_, &status, 0);
  Reaped(status);
}

int ChildProcess::Reaped(int status) {
  pid_ = -1;
  guard_.reset();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace telvane::test
