/*
 * Bounded I/O on non-blocking descriptors. Each function fixes a deadline on entry, and every
 * retry (after EINTR, EAGAIN or spurious readiness) polls only for the time left, so retries never
 * stretch the total wait. ReadWithin and WriteByteWithin both wait through PollFor. Read errors
 * are sorted into a closed peer or a real failure.
 */
#include "agentframe/link_io.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// Read failures that mean the device or peer is gone rather than that the link is broken.
constexpr int kClosedErrors[] = {EIO, ECONNRESET, EPIPE, ENXIO, ENOTCONN};

bool MeansClosed(int err) {
  return std::find(std::begin(kClosedErrors), std::end(kClosedErrors), err) !=
         std::end(kClosedErrors);
}

int RemainingMs(Clock::time_point deadline) {
  // Rounding up makes 0.4 ms left become 1 ms rather than 0, which would not wait at all. Time
  // already past is clamped to 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

int PollFor(int fd, short events, std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, RemainingMs(deadline));
    // poll counts an invalid descriptor as ready with POLLNVAL, so this is reported as EBADF
    // rather than as readiness.
    if (ready > 0) return (entry.revents & POLLNVAL) ? EBADF : 0;
    if (ready == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

ReadResult ReadWithin(int fd, std::span<std::uint8_t> into, std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    const int polled = PollFor(fd, POLLIN, std::chrono::milliseconds(RemainingMs(deadline)));
    if (polled == ETIMEDOUT) return {ReadStatus::kSilence, 0, 0};
    if (polled != 0) return {ReadStatus::kFailed, 0, polled};
    const ssize_t got = ::read(fd, into.data(), into.size());
    if (got > 0) return {ReadStatus::kData, static_cast<std::size_t>(got), 0};
    // A read of zero bytes is end of file, meaning the other side closed.
    if (got == 0) return {ReadStatus::kClosed, 0, 0};
    if (errno == EAGAIN || errno == EINTR) continue;  // readiness was spurious
    if (MeansClosed(errno)) return {ReadStatus::kClosed, 0, errno};
    return {ReadStatus::kFailed, 0, errno};
  }
}

// The write is tried first and poll is used only when there is no room, so a ready descriptor
// costs no wait. With a zero `wait`, this means one attempt followed by ETIMEDOUT.
int WriteByteWithin(int fd, std::uint8_t byte, std::chrono::milliseconds wait, bool socket) {
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    const ssize_t put = socket ? ::send(fd, &byte, 1, MSG_NOSIGNAL) : ::write(fd, &byte, 1);
    if (put == 1) return 0;
    if (put < 0 && errno != EAGAIN && errno != EINTR) return errno;
    const int polled = PollFor(fd, POLLOUT, std::chrono::milliseconds(RemainingMs(deadline)));
    if (polled != 0) return polled;
  }
}
