#include "agentframe/tcp_connect.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "agentframe/link_io.h"
#include "platform/win_error.h"

namespace {

constexpr int kHighestPort = 65535;

struct AddrInfoFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// The IPv4 address of `host`: its dotted form, else the first address it resolves to.
HRESULT ResolveIPv4(const std::string& host, in_addr* address) {
  if (::inet_aton(host.c_str(), address) != 0) return S_OK;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (error != 0) return HRESULT_FROM_WIN32(WinErrorFromAddrInfo(error));
  const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
  *address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
  return S_OK;
}

// Waits for a connection in progress and returns its outcome as an errno value.
int FinishConnect(int fd, std::chrono::milliseconds wait) {
  const int polled = PollFor(fd, POLLOUT, wait);
  if (polled != 0) return polled;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace

HRESULT ConnectTcp(const std::string& host, int port, std::chrono::milliseconds wait,
                   UniqueFd* fd) {
  if (port < 1 || port > kHighestPort) return HRESULT_FROM_WIN32(WSAEADDRNOTAVAIL);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port));
  if (const HRESULT resolved = ResolveIPv4(host, &peer.sin_addr); FAILED(resolved)) return resolved;

  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return HResultFromErrno(errno);
  int error = 0;
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
    error = errno == EINPROGRESS ? FinishConnect(socket.Get(), wait) : errno;
  if (error != 0) return HResultFromErrno(error);
  // The link writes byte by byte; without this the kernel holds the next command's bytes
  // back until the device acknowledges the previous ones.
  const int no_delay = 1;
  setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
  *fd = std::move(socket);
  return S_OK;
}
