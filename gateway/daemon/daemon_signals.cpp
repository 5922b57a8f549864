/*
 * Turns the stop signals into bytes on a non-blocking self-pipe. The handler writes the signal
 * number to the write end published in g_wake_fd, and Drain reads the bytes back into the
 * requested_ flag and the first signal number. Install must succeed before any signal reaches the
 * object, and only one object at a time can hold g_wake_fd.
 */
#include "gateway/daemon/daemon_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/clock.h"
#include "platform/win_error.h"

namespace {

// The order of previous_ in StopRequest: the stop signals, then SIGPIPE.
constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kPipeSlot = kStopSignals.size();
// Raise writes this byte; a handler writes its signal number, which is never 0.
constexpr unsigned char kRaisedByProgram = 0;

// The pipe's write end for the handler; a lock-free atomic is safe to read in a handler.
std::atomic<int> g_wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal_number) {
  // write may change errno, and the interrupted code may be about to read it.
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  if (const int fd = g_wake_fd.load(); fd >= 0) [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  errno = saved_errno;
}

struct sigaction HandlerAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // SA_RESTART restarts most interrupted system calls, but poll is not among them, which is why
  // Wait retries on EINTR.
  action.sa_flags = SA_RESTART;
  return action;
}

}  // namespace

StopRequest::StopRequest() {
  int fds[2];
  // On failure both ends stay invalid, and Install then reports ERROR_TOO_MANY_OPEN_FILES.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_end_.Reset(fds[0]);
  write_end_.Reset(fds[1]);
}

StopRequest::~StopRequest() { RestoreHandlers(); }

HRESULT StopRequest::Install() {
  if (!write_end_.Valid()) return HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
  int no_one = -1;
  // The compare-exchange publishes this pipe only when no other object has done so, so a second
  // Install fails with E_UNEXPECTED.
  if (installed_ || !g_wake_fd.compare_exchange_strong(no_one, write_end_.Get())) return E_UNEXPECTED;
  installed_ = true;
  const struct sigaction stop = HandlerAction(OnStopSignal);
  const struct sigaction ignore = HandlerAction(SIG_IGN);
  bool all_set = ::sigaction(SIGPIPE, &ignore, &previous_[kPipeSlot]) == 0;
  for (std::size_t i = 0; i < kStopSignals.size() && all_set; ++i)
    all_set = ::sigaction(kStopSignals[i], &stop, &previous_[i]) == 0;
  if (all_set) return S_OK;
  const int err = errno;
  RestoreHandlers();
  return HResultFromErrno(err);
}

void StopRequest::RestoreHandlers() {
  if (!installed_) return;
  // previous_ still holds zeroes (SIG_DFL) for any slot whose sigaction failed.
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) ::sigaction(kStopSignals[i], &previous_[i], nullptr);
  ::sigaction(SIGPIPE, &previous_[kPipeSlot], nullptr);
  g_wake_fd.store(-1);
  installed_ = false;
}

bool StopRequest::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = SteadyNow() + timeout;
  while (!Requested()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyNow());
    if (left.count() <= 0) return false;
    pollfd wake{read_end_.Get(), POLLIN, 0};
    // poll takes an int, so a very long timeout is capped at INT_MAX ms and the loop then waits
    // again for the rest.
    const int wait_ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
    if (::poll(&wake, 1, wait_ms) < 0 && errno != EINTR) return Requested();
  }
  return true;
}

bool StopRequest::Requested() {
  Drain();
  return requested_.load();
}

void StopRequest::Raise() {
  requested_ = true;
  // The byte wakes any Wait or poll on WaitFd. If the pipe is full the write fails, but bytes are
  // already waiting to be read.
  [[maybe_unused]] const ssize_t ignored = ::write(write_end_.Get(), &kRaisedByProgram, 1);
}

void StopRequest::Drain() {
  std::array<unsigned char, 16> bytes{};
  ssize_t n = 0;
  while ((n = ::read(read_end_.Get(), bytes.data(), bytes.size())) > 0) {
    requested_ = true;
    for (ssize_t i = 0; i < n; ++i) {
      int none = 0;
      // Only the first signal number is kept. Zero bytes from Raise set the flag but never the
      // signal.
      if (bytes[static_cast<std::size_t>(i)] != kRaisedByProgram)
        signal_.compare_exchange_strong(none, bytes[static_cast<std::size_t>(i)]);
    }
  }
}
