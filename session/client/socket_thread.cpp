/*
 * Implements the socket half of CSocketThread. It opens a non-blocking TCP socket and starts
 * connects that finish later. It waits in one poll() on the stop event, the socket and optionally
 * the queue event, then moves bytes a piece at a time. Failures are turned into Windows error
 * numbers by WinErrorFromErrno, so callers and logs see the same codes as elsewhere.
 */
#include "session/client/socket_thread.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "session/client/log_text.h"

namespace {

/// errno of a call that only says "not yet" on a non-blocking socket.
bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

}  // namespace

bool CSocketThread::OpenSocket() {
  socket_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket_.Valid()) {
    // Logged under the call name "WSASocket" as given here, with errno converted first.
    LogSocketError(u"WSASocket", WinErrorFromErrno(errno));
    return false;
  }
  const int on = 1;
  // Failure here is only a warning; the socket is still returned for use.
  if (::setsockopt(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    Log(kLogWarning, u"Can't set TCP_NODELAY");
  }
  return true;
}

DWORD CSocketThread::StartConnect(const sockaddr_in& address) {
  // A non-blocking connect normally fails with EINPROGRESS. Completion then shows as POLLOUT, and
  // ConnectError reads the outcome.
  if (::connect(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
  return errno == EINPROGRESS ? 0 : WinErrorFromErrno(errno);
}

DWORD CSocketThread::ConnectError() const {
  int err = 0;
  socklen_t length = sizeof err;
  // SO_ERROR holds the pending socket error, 0 after a successful connect. If getsockopt itself
  // fails, its errno is reported instead.
  if (::getsockopt(socket_.Get(), SOL_SOCKET, SO_ERROR, &err, &length) != 0) err = errno;
  return WinErrorFromErrno(err);
}

SocketWakeup CSocketThread::WaitForWork(short socket_events, bool with_queue,
                                        std::chrono::milliseconds timeout) {
  // poll ignores an entry whose descriptor is -1, so without the queue only the stop event and the
  // socket are watched.
  std::array<pollfd, 3> fds{{{stop_event_.Fd(), POLLIN, 0},
                             {socket_.Get(), socket_events, 0},
                             {with_queue ? queue_event_.Fd() : -1, POLLIN, 0}}};
  // A zero or negative timeout becomes 0, which makes poll return at once rather than wait
  // forever.
  const int wait = timeout.count() > 0 ? static_cast<int>(timeout.count()) : 0;
  int ready = -1;
  // A restart after EINTR waits the full timeout again.
  while ((ready = ::poll(fds.data(), fds.size(), wait)) < 0 && errno == EINTR) {
  }
  SocketWakeup wakeup;
  if (ready == 0) {
    wakeup.timed_out = true;
    return wakeup;
  }
  // Every flag is filled independently. An event counts only if TryTake actually claimed it, so a
  // signal taken elsewhere is not reported.
  wakeup.stopped = (fds[0].revents & POLLIN) != 0 && stop_event_.TryTake();
  wakeup.revents = fds[1].revents;
  wakeup.queued = with_queue && (fds[2].revents & POLLIN) != 0 && queue_event_.TryTake();
  return wakeup;
}

SocketIo CSocketThread::SendSome(std::span<const std::uint8_t> bytes) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
  const ssize_t sent = ::send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (sent >= 0) return {static_cast<std::size_t>(sent), false, 0};
  // Would-block yields zero bytes and error 0, so the caller retries once POLLOUT is reported.
  return {0, false, WouldBlock(errno) ? 0 : WinErrorFromErrno(errno)};
}

SocketIo CSocketThread::ReceiveSome(std::span<std::uint8_t> buffer) {
  const ssize_t received = ::recv(socket_.Get(), buffer.data(), buffer.size(), 0);
  if (received > 0) return {static_cast<std::size_t>(received), false, 0};
  // recv returning 0 is the peer's orderly close, reported through `closed`.
  if (received == 0) return {0, true, 0};
  return {0, false, WouldBlock(errno) ? 0 : WinErrorFromErrno(errno)};
}

void CSocketThread::LogSocketError(std::u16string_view call, DWORD error) const {
  // Error 255, for example, is logged as "…: 255 (0xFF)".
  Log(kLogError, u"Ошибка выполнения " + std::u16string(call) + u": " + DecimalText(error) + u" (0x" +
                     HexText(error) + u")");
}
