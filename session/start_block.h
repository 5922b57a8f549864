// The start block a client introduces itself with, and the CMD_START payload that carries it
// with its scrambled copy. Texts travel in the ANSI code page, NUL-terminated, zero-padded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/systemtime.h"
#include "session/session_commands.h"

inline constexpr std::size_t kStartBlockSize = 146;
/// The start block followed by its 294 scrambled letters.
inline constexpr std::size_t kStartPayloadSize = kStartBlockSize + 2 + 2 * kStartBlockSize;

struct StartBlock {
  std::uint8_t VersionMajor = kProtocolVersionMajor;
  std::uint8_t VersionMinor = kProtocolVersionMinor;
  std::uint32_t ConnectionNumber = 0;  // as received in CMD_CONNECTION_NO
  std::u16string ComputerName;         // at most 29 ANSI bytes travel
  std::u16string AppName;              // at most 29
  std::uint32_t ClientNumber = 0;
  std::u16string ClientName;           // at most 29
  std::u16string ClientTag;            // at most 27
  SYSTEMTIME StartTime;                // local time the start packet was built
};

/// The 146 wire bytes of `block`; a text too long for its field is cut to fit its NUL.
std::array<std::uint8_t, kStartBlockSize> EncodeStartBlock(const StartBlock& block);

/// The fields of 146 wire bytes; each text ends at its first NUL or its field's end.
StartBlock DecodeStartBlock(std::span<const std::uint8_t, kStartBlockSize> bytes);

/// Writes `connection_number` and `start_time` into their places in the encoded block
/// `bytes`, leaving every other field as it is.
void StampStartBlock(std::span<std::uint8_t, kStartBlockSize> bytes, std::uint32_t connection_number,
                     const SYSTEMTIME& start_time);

/// The CMD_START payload: the encoded block and its scrambled copy made with `constant`.
std::vector<std::uint8_t> BuildStartPayload(const StartBlock& block, std::uint8_t constant);

/// The CMD_START payload of an already encoded block `bytes`.
std::vector<std::uint8_t> BuildStartPayload(std::span<const std::uint8_t, kStartBlockSize> bytes,
                                            std::uint8_t constant);

/// Reads a CMD_START payload into `block`. Returns S_OK; E_INVALIDARG (`block` untouched)
/// when the payload is not 440 bytes or its scrambled copy, made with `constant`, does not
/// match the block.
HRESULT ReadStartPayload(std::span<const std::uint8_t> payload, std::uint8_t constant,
                         StartBlock& block);
