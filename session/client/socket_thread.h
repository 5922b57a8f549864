// A worker thread that owns one non-blocking TCP socket and waits on it together with its
// stop and queue events in a single poll().
#pragma once

#include <netinet/in.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/unique_fd.h"
#include "platform/win_error.h"
#include "session/client/work_thread.h"

/// What ended one wait of a socket thread.
struct SocketWakeup {
  bool timed_out = false;
  bool stopped = false;   // the stop event was taken
  bool queued = false;    // the queue event was taken
  short revents = 0;      // poll() events reported for the socket
};

/// How one non-blocking send or receive went.
struct SocketIo {
  std::size_t bytes = 0;  // bytes moved
  bool closed = false;    // receive: the peer closed the connection
  DWORD error = 0;        // Windows error number; 0 also when the call would have blocked
};

class CSocketThread : public CWorkThread {
 public:
  using CWorkThread::CWorkThread;

 protected:
  /// Creates the non-blocking TCP socket with TCP_NODELAY. Returns false (logged) on failure.
  bool OpenSocket();
  /// Closes the socket; harmless when there is none.
  void CloseSocket() { socket_.Reset(); }
  /// Starts connecting to `address`. Returns 0 when the connect is under way or done,
  /// otherwise the Windows error number.
  DWORD StartConnect(const sockaddr_in& address);
  /// The error a finished connect left on the socket, as a Windows error number.
  DWORD ConnectError() const;

  /// Waits up to `timeout` for the stop event, the queue event when `with_queue`, and
  /// `socket_events` (POLLIN, POLLOUT) on the socket. The stop event wins over the rest.
  SocketWakeup WaitForWork(short socket_events, bool with_queue, std::chrono::milliseconds timeout);

  /// Writes what the socket takes now of `bytes`.
  SocketIo SendSome(std::span<const std::uint8_t> bytes);
  /// Reads what has arrived, at most `buffer.size()` bytes.
  SocketIo ReceiveSome(std::span<std::uint8_t> buffer);

  /// Logs a failed socket call as "Ошибка выполнения <call>: %i (0x%X)" at level 3.
  void LogSocketError(std::u16string_view call, DWORD error) const;

  UniqueFd socket_;
};
