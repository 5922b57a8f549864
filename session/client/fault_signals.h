// Processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) on a worker thread. Carrying on after
// one is not sound on Linux: the faulting code may hold a lock or have left memory broken,
// and leaving the handler by a jump skips every destructor on the way. So the handler writes
// the fault lines and a backtrace to standard error and lets the signal end the process as
// it would have without it.
#pragma once

#include <signal.h>

#include <array>
#include <string_view>
#include <vector>

/// Installs the process's fault handlers once; later calls do nothing. A fault on a thread
/// outside any FaultSignalScope passes straight on to the handling that was there before.
void InstallFaultSignalHandlers();

/// While alive, a fault on the calling thread is reported under `thread_name`, and the
/// thread has a signal stack of its own, so that a stack overflow is reported too.
class FaultSignalScope {
 public:
  explicit FaultSignalScope(std::u16string_view thread_name);
  FaultSignalScope(const FaultSignalScope&) = delete;
  FaultSignalScope& operator=(const FaultSignalScope&) = delete;
  ~FaultSignalScope();

 private:
  std::array<char, 96> name_{};  // UTF-8, NUL-terminated, read by the handler
  std::vector<char> signal_stack_;
  stack_t previous_stack_{};
  const char* previous_name_;
};
