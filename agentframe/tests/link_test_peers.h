// The device side of a link under test: the master of a pseudo-terminal whose slave a
// CSMSComLink opens, or the accepted end of a TCP connection a CSMSTcpLink makes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace link_test {

/// Writes all of `bytes` to blocking `fd`; false when the other side went away.
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    const ssize_t written =
        put < 0 && errno == ENOTSOCK ? ::write(fd, bytes.data(), bytes.size()) : put;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

/// Reads what arrives on `fd` until nothing more comes for `quiet`.
inline std::string ReadUntilQuiet(
    int fd, std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) {
  std::string got;
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(quiet.count())) <= 0) return got;
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return got;
    got.append(chunk, static_cast<std::size_t>(n));
  }
}

/// A pseudo-terminal: the test plays the device on the master, the link opens SlavePath().
class PseudoTerminal {
 public:
  PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_.Valid() && ::grantpt(master_.Get()) == 0 && ::unlockpt(master_.Get()) == 0) {
      char name[128];
      if (::ptsname_r(master_.Get(), name, sizeof name) == 0) slave_path_ = name;
    }
  }
  const std::string& SlavePath() const { return slave_path_; }
  int Master() const { return master_.Get(); }
  void CloseMaster() { master_.Reset(); }

 private:
  UniqueFd master_;
  std::string slave_path_;
};

/// A listening TCP socket on 127.0.0.1 and an ephemeral port.
class Listener {
 public:
  Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(socket_.Get(), 4) == 0 &&
        ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  int Port() const { return port_; }
  /// Accepts the next connection (already made by a link's Open).
  UniqueFd Accept() const {
    return UniqueFd(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
  void Close() { socket_.Reset(); }

 private:
  UniqueFd socket_;
  int port_ = 0;
};

}  // namespace link_test
