/*
 * Poll-based helpers: WaitFor waits on one descriptor, and WriteAll pushes a whole buffer through
 * a non-blocking descriptor, calling WaitFor whenever a write would block.
 */
#include "sim/fd_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::chrono::milliseconds kStuckWriteWait{1000};

}  // namespace

bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd entry{fd, events, 0};
  int result;
  do {
    result = ::poll(&entry, 1, static_cast<int>(timeout.count()));
  } while (result < 0 && errno == EINTR);
  // Readiness with only other bits set, such as POLLHUP alone, counts as not ready.
  return result > 0 && (entry.revents & events) != 0;
}

bool WriteAll(int fd, std::string_view bytes, int send_flags) {
  while (!bytes.empty()) {
    const ssize_t written = send_flags >= 0 ? ::send(fd, bytes.data(), bytes.size(), send_flags)
                                            : ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      if (!WaitFor(fd, POLLOUT, kStuckWriteWait)) return false;
    } else {
      return false;
    }
  }
  return true;
}
