// Small helpers over poll() for the transports.
#pragma once

#include <chrono>
#include <string_view>

/// Waits up to `timeout` for `fd` to become ready for `events`; true when it did.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout);

/// Writes all of `bytes` to non-blocking `fd` with `send_flags` (sockets) or write()
/// (send_flags -1), waiting up to a second whenever the other side is not reading.
/// False on an error or when the other side stays stuck.
bool WriteAll(int fd, std::string_view bytes, int send_flags);
