// Where the simulator meets its clients: a pseudo-terminal that serial-port software opens
// through a symbolic link, or a TCP port on 127.0.0.1 like a serial server. One client at
// a time.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

class SimTransport {
 public:
  virtual ~SimTransport() = default;

  /// Waits up to `timeout`, or until `wake_fd` becomes readable, for a client; true once
  /// one is connected.
  virtual bool WaitForClient(int wake_fd, std::chrono::milliseconds timeout) = 0;

  /// The connected client's descriptor, non-blocking, to poll and read; a read giving 0 or
  /// failing with anything but EAGAIN means the client has left.
  virtual int ClientFd() const = 0;

  /// Writes all of `bytes` to the client; false when it has gone or stopped reading.
  virtual bool Write(std::string_view bytes) = 0;

  /// Forgets the client that has left; the next one may come.
  virtual void ClientLeft() = 0;

  /// Cuts the connected client off, as a pulled cable would.
  virtual void Drop() = 0;

  /// Where clients connect: the link path, or "127.0.0.1:PORT".
  virtual std::string Address() const = 0;
};

/// A pseudo-terminal whose slave `link` points to (an existing symbolic link there is
/// replaced; any other file is not). Nothing, with `error` set, on failure.
std::unique_ptr<SimTransport> OpenPtyTransport(const std::string& link, std::string* error);

/// A listening socket on 127.0.0.1:`port` (0: any free port, see Address). Nothing, with
/// `error` set, on failure.
std::unique_ptr<SimTransport> OpenTcpTransport(int port, std::string* error);
