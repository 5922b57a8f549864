/*
 * Builds an auto-reset event on an eventfd counter. Set adds 1, and TryTake reads the counter,
 * which resets it to zero, so several Sets before a take collapse into one signal. WaitForEvents
 * polls all the descriptors and claims a signal with TryTake, since polling alone does not consume
 * it.
 */
#include "session/client/auto_reset_event.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>


// EFD_NONBLOCK makes a read of a zero counter fail at once, which is how TryTake reports "not
// signalled" instead of blocking.
CAutoResetEvent::CAutoResetEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!fd_.Valid()) throw std::runtime_error("eventfd failed");
}

void CAutoResetEvent::Set() {
  const std::uint64_t one = 1;
  // A full counter (never reached in practice) still leaves the event signalled.
  [[maybe_unused]] const ssize_t written = ::write(fd_.Get(), &one, sizeof one);
}

bool CAutoResetEvent::TryTake() {
  std::uint64_t count = 0;
  // A successful read returns the whole count and leaves the counter at zero. A failed read
  // (EAGAIN) means another thread took it first.
  return ::read(fd_.Get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

int WaitForEvents(std::span<CAutoResetEvent* const> events, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (const CAutoResetEvent* event : events) fds.push_back({event->Fd(), POLLIN, 0});
  // A fixed deadline keeps EINTR restarts and lost races from stretching the total wait past
  // `timeout`.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(fds.data(), fds.size(), left.count() > 0 ? int(left.count()) : 0);
    // EINTR falls through and polls again with the time still left.
    if (ready < 0 && errno != EINTR) return kWaitTimeout;
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      // Another waiter may have taken the signal between poll and read: then wait on.
      if ((fds[i].revents & POLLIN) && events[i]->TryTake()) return int(i);
    }
    // When poll reported ready descriptors but every signal was taken elsewhere, the loop waits
    // again.
    if (ready == 0 && left.count() <= 0) return kWaitTimeout;
  }
}
