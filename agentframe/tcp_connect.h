// Connecting a TCP socket to a device within a bounded wait.
#pragma once

#include <chrono>
#include <string>

#include "platform/unique_fd.h"
#include "platform/hresult.h"

/// Connects a non-blocking TCP socket to `host` (a dotted IPv4 address, or else the first
/// IPv4 address the name resolves to) and `port`, waiting at most `wait`. Returns 0 with
/// the socket in `fd`, or the failure as a wrapped Windows socket error: a port outside
/// 1..65535 0x80072741, unknown host 0x80072AF9, refused 0x8007274D, no answer in time
/// 0x8007274C.
HRESULT ConnectTcp(const std::string& host, int port, std::chrono::milliseconds wait, UniqueFd* fd);
