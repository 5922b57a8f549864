// The TCP transport: a serial server on 127.0.0.1. Clients beyond the first wait in the
// listen queue until the one being served leaves.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "sim/fd_io.h"
#include "sim/sim_transport.h"
#include "platform/unique_fd.h"

namespace {

// Length of the listen queue in which later clients wait while one is served.
constexpr int kListenBacklog = 4;

class TcpTransport final : public SimTransport {
 public:
  /// Binds and listens; false with `error` set on failure.
  bool Listen(int port, std::string* error);

  bool WaitForClient(int wake_fd, std::chrono::milliseconds timeout) override;
  int ClientFd() const override { return client_.Get(); }
  // MSG_NOSIGNAL makes a write to a client that has gone fail with an error instead of raising
  // SIGPIPE.
  bool Write(std::string_view bytes) override { return WriteAll(client_.Get(), bytes, MSG_NOSIGNAL); }
  void ClientLeft() override { client_.Reset(); }
  void Drop() override {
    ::shutdown(client_.Get(), SHUT_RDWR);
    client_.Reset();
  }
  std::string Address() const override { return "127.0.0.1:" + std::to_string(port_); }

 private:
  UniqueFd listener_;
  UniqueFd client_;
  int port_ = 0;
};

bool TcpTransport::Listen(int port, std::string* error) {
  // The listener is non-blocking, so accept4 returns at once rather than waiting when no
  // connection is pending.
  listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int on = 1;
  ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // getsockname reads back the bound address. For port 0, the kernel picks a free port, and
  // Address reports that port.
  if (!listener_.Valid() ||
      ::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.Get(), kListenBacklog) != 0 ||
      ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *error = "listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  port_ = ntohs(address.sin_port);
  return true;
}

bool TcpTransport::WaitForClient(int wake_fd, std::chrono::milliseconds timeout) {
  pollfd entries[] = {{listener_.Get(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
  // Gives false on a time-out, a poll failure, or when only wake_fd became readable, so the caller
  // can stop or look again without a client.
  if (::poll(entries, 2, static_cast<int>(timeout.count())) <= 0 || !(entries[0].revents & POLLIN))
    return false;
  // The accepted socket replaces any previous client descriptor; it is non-blocking and
  // close-on-exec like the listener.
  client_.Reset(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!client_.Valid()) return false;
  const int on = 1;
  ::setsockopt(client_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return true;
}

}  // namespace

std::unique_ptr<SimTransport> OpenTcpTransport(int port, std::string* error) {
  auto transport = std::make_unique<TcpTransport>();
  // On failure the error text is already set by Listen, and the caller gets nullptr.
  if (!transport->Listen(port, error)) return nullptr;
  return transport;
}
