#include "push/socket_layer.h"

#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "platform/unique_fd.h"

namespace {

// What a run holds at once: the connection's socket, then the sender's event and the session
// thread's start, queue and stop events.
constexpr std::size_t kRunSockets = 1;
constexpr std::size_t kRunEvents = 4;

}  // namespace

DWORD StartSocketLayer() {
  std::array<UniqueFd, kRunSockets + kRunEvents> held;
  for (std::size_t i = 0; i < held.size(); ++i) {
    held[i].Reset(i < kRunSockets ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                                  : ::eventfd(0, EFD_CLOEXEC));
    if (!held[i].Valid()) return WinErrorFromErrno(errno);
  }
  return 0;
}
