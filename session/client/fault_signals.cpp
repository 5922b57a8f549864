#include "session/client/fault_signals.h"

#include <execinfo.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/utf.h"
#include "session/client/fault_report.h"

namespace {

// The log level of the fault lines, as the log thread prints it.
constexpr std::string_view kFaultLevelPrefix = "L002 (";
constexpr std::size_t kSignalStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;

struct PreviousAction {
  int signal;
  struct sigaction action;
};

std::array<PreviousAction, 4> previous_actions{{{SIGSEGV, {}}, {SIGBUS, {}}, {SIGFPE, {}}, {SIGILL, {}}}};

// The name of the worker running on this thread, or null outside a FaultSignalScope.
thread_local const char* fault_thread_name = nullptr;

/// The address of the instruction that faulted, where the machine context tells it.
std::uintptr_t FaultingInstruction([[maybe_unused]] const siginfo_t* info, const void* context) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;  // the signal's own address is the best there is
  return reinterpret_cast<std::uintptr_t>(info->si_addr);
#endif
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

/// Writes one log line of `name`: the prefix, what `fill` appends, a line end.
template <typename Fill>
void WriteFaultLine(const char* name, Fill fill) {
  FaultText line;
  line.Append(kFaultLevelPrefix);
  line.Append(name);
  line.Append(")->");
  fill(line);
  line.Append("\n");
  WriteAll(STDERR_FILENO, line.View());
}

/// Writes the address line and the stack line of a fault at `address`.
void ReportFault(const char* name, std::uintptr_t address) {
  void* raw[kMaxFrames];
  const int count = ::backtrace(raw, kMaxFrames);
  std::array<std::uintptr_t, kMaxFrames> frames{};
  for (int i = 0; i < count; ++i) frames[static_cast<std::size_t>(i)] = reinterpret_cast<std::uintptr_t>(raw[i]);
  const auto walked = std::span<const std::uintptr_t>(frames).first(static_cast<std::size_t>(count));
  // The walk passes this handler and the signal trampoline before it reaches the fault.
  const auto at_fault = std::ranges::find(walked, address);
  const std::size_t skip = at_fault != walked.end() ? std::size_t(at_fault - walked.begin()) + 1
                                                   : std::min<std::size_t>(2, walked.size());
  WriteFaultLine(name, [&](FaultText& line) { AppendFaultAddressLine(line, address); });
  WriteFaultLine(name, [&](FaultText& line) { AppendFaultStackLine(line, address, walked.subspan(skip)); });
}

/// Gives `signal` back to the handling that was there before ours and lets it act.
void PassOn(int signal, const siginfo_t* info) {
  for (const PreviousAction& previous : previous_actions) {
    if (previous.signal != signal) continue;
    struct sigaction action = previous.action;
    // A fault cannot be ignored: returning would only run into it again.
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN) action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
  }
  // A fault comes back by itself once the handler returns; a sent signal has to be sent again.
  if (info->si_code <= 0) ::raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (const char* name = fault_thread_name) ReportFault(name, FaultingInstruction(info, context));
  PassOn(signal, info);
  errno = saved_errno;
}

}  // namespace

void InstallFaultSignalHandlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* warm_up[1];
    ::backtrace(warm_up, 1);
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (PreviousAction& previous : previous_actions) ::sigaction(previous.signal, &action, &previous.action);
  });
}

FaultSignalScope::FaultSignalScope(std::u16string_view thread_name)
    : signal_stack_(kSignalStackSize), previous_name_(fault_thread_name) {
  const std::string name = Utf8FromUtf16(thread_name);
  std::copy_n(name.begin(), std::min(name.size(), name_.size() - 1), name_.begin());
  stack_t stack{};
  stack.ss_sp = signal_stack_.data();
  stack.ss_size = signal_stack_.size();
  ::sigaltstack(&stack, &previous_stack_);
  fault_thread_name = name_.data();
}

FaultSignalScope::~FaultSignalScope() {
  fault_thread_name = previous_name_;
  ::sigaltstack(&previous_stack_, nullptr);
}
