#include "testsupport/orphan_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

namespace telvane::test {
namespace {

constexpr const char* kRemoveProgram = "/bin/rm";
constexpr int kQuitWaitSteps = 250;
constexpr long kQuitWaitStepNs = 20'000'000;  // 20 ms, so 5 s in all

// Everything below runs in the forked watcher of a possibly multi-threaded process, so it
// uses only async-signal-safe calls and allocates nothing.

/// Detaches the watcher from the terminal and from every descriptor but `owner_pipe`, so
/// neither a Ctrl-C nor a test runner waiting for output end it early.
void Detach(int owner_pipe) {
  setsid();
  dup2(owner_pipe, STDIN_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  close_range(STDERR_FILENO + 1, ~0U, 0);
}

/// Blocks until every copy of the pipe's write end is closed, that is until the owner died.
void WaitForOwnerEnd() {
  char byte;
  while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
}

/// Asks `server` for an immediate shutdown and kills it when it does not go in time.
void StopServer(pid_t server) {
  kill(server, SIGQUIT);
  const timespec step{0, kQuitWaitStepNs};
  for (int i = 0; i < kQuitWaitSteps; ++i) {
    if (kill(server, 0) != 0) return;
    nanosleep(&step, nullptr);
  }
  kill(server, SIGKILL);
}

/// `remove_argv` is null when there is no folder to remove.
[[noreturn]] void Watch(int owner_pipe, pid_t server, char* const remove_argv[]) {
  Detach(owner_pipe);
  WaitForOwnerEnd();
  StopServer(server);
  if (remove_argv == nullptr) _exit(0);
  execv(remove_argv[0], remove_argv);
  _exit(1);
}

}  // namespace

OrphanGuard::OrphanGuard(pid_t server, const std::filesystem::path& folder) : owner_(getpid()) {
  std::string folder_text = folder.string();
  std::string program = kRemoveProgram;
  std::string flags = "-rf";
  char* const remove_argv[] = {program.data(), flags.data(), folder_text.data(), nullptr};

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 for the server watcher failed");
  watcher_ = fork();
  if (watcher_ == 0) Watch(ends[0], server, folder.empty() ? nullptr : remove_argv);
  close(ends[0]);
  owner_end_ = ends[1];
  if (watcher_ < 0) {
    close(owner_end_);
    throw std::runtime_error("fork of the server watcher failed");
  }
}

OrphanGuard::~OrphanGuard() {
  // A forked copy of this process must not end the owner's watcher.
  if (getpid() == owner_) {
    kill(watcher_, SIGKILL);
    waitpid(watcher_, nullptr, 0);
  }
  close(owner_end_);
}

}  // namespace telvane::test
