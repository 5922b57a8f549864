// The CMD_CONNECTION_NO payload: the connection number the service hands out and its kernel
// version.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hresult.h"
#include "session/session_commands.h"

inline constexpr std::size_t kConnectionNoPayloadSize = 6;

struct ConnectionNoPayload {
  std::uint32_t ConnectionNumber = 0;
  std::uint8_t KernelMajor = kProtocolVersionMajor;
  std::uint8_t KernelMinor = kProtocolVersionMinor;
};

/// The six payload bytes of `value`.
std::array<std::uint8_t, kConnectionNoPayloadSize> EncodeConnectionNo(const ConnectionNoPayload& value);

/// Reads the first six bytes of `payload` into `value`. Returns S_OK, or E_INVALIDARG
/// (`value` untouched) when the payload is shorter.
HRESULT DecodeConnectionNo(std::span<const std::uint8_t> payload, ConnectionNoPayload& value);
