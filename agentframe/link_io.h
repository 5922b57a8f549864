// Bounded waits on a non-blocking descriptor: the byte moves under a device link.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

enum class ReadStatus {
  kData,     // `count` bytes were read
  kSilence,  // nothing arrived within the wait
  kClosed,   // the other side closed or hung up
  kFailed,   // any other failure, in `error`
};

struct ReadResult {
  ReadStatus status = ReadStatus::kSilence;
  std::size_t count = 0;
  int error = 0;  // errno of kFailed
};

/// Waits at most `wait` until non-blocking `fd` is ready for `events` (poll flags).
/// Returns 0 when ready, ETIMEDOUT when the wait ran out, or the errno of a failure.
int PollFor(int fd, short events, std::chrono::milliseconds wait);

/// Waits at most `wait` for bytes on non-blocking `fd` and reads as many as are there and
/// fit into `into`.
ReadResult ReadWithin(int fd, std::span<std::uint8_t> into, std::chrono::milliseconds wait);

/// Writes `byte` to non-blocking `fd`, waiting at most `wait` for room; a socket is written
/// with send() so that a vanished peer gives EPIPE instead of a signal. Returns 0 or an
/// errno value (ETIMEDOUT when no room came in time).
int WriteByteWithin(int fd, std::uint8_t byte, std::chrono::milliseconds wait, bool socket);
