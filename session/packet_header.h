// The 33-byte packet header of the session protocol (little-endian, no padding) and the
// byte-sum checksum that protects a header and its payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kPacketHeaderSize = 33;
/// The largest payload one packet carries; longer payloads travel in parts.
inline constexpr std::size_t kMaxPartLength = 8191;
/// Where the bytes the checksum covers begin.
inline constexpr std::size_t kChecksumStart = 4;

/// One packet header, fields in wire order. Fields a packet does not use stay 0.
struct PacketHeader {
  std::uint32_t Checksum = 0;             // sum of the bytes from offset 4 to the end of the payload
  std::uint32_t ThreadID = 0;             // sending thread
  std::uint32_t DestinationThreadID = 0;  // addressed thread of the peer
  std::uint32_t TransactionNO = 0;        // 0, or the number of a tracked request
  std::uint8_t FinalReply = 0;            // CMD_REPLY: 1 = last reply of the transaction
  std::uint16_t ConnectionNO = 0;         // the sender's connection number
  std::uint16_t Reserved = 0;
  std::uint8_t CommandClass = 0;          // CLASS_KERNEL or CLASS_DATA
  std::uint16_t Command = 0;
  std::uint8_t AckClass = 0;              // class of the packet acknowledged, or 0
  std::uint16_t AckCommand = 0;           // command of the packet acknowledged, or 0
  std::uint16_t PartsLeft = 0;            // parts still following this one
  std::uint32_t DataLength = 0;           // payload bytes after the header

  friend bool operator==(const PacketHeader&, const PacketHeader&) = default;
};

using HeaderBytes = std::span<std::uint8_t, kPacketHeaderSize>;
using ConstHeaderBytes = std::span<const std::uint8_t, kPacketHeaderSize>;

/// Writes every field of `header` as it is (Checksum included) into `out`.
void EncodeHeader(const PacketHeader& header, HeaderBytes out);

/// Reads every field from the 33 bytes of `in`; nothing is checked.
PacketHeader DecodeHeader(ConstHeaderBytes in);

/// The unsigned 32-bit sum of header bytes 4 to 32 of `header` and of every byte of
/// `payload`: the value its Checksum must hold.
std::uint32_t PacketChecksum(ConstHeaderBytes header, std::span<const std::uint8_t> payload);

/// Adds every byte of `bytes` to `sum` (wrapping), for sums built in pieces.
std::uint32_t AddToChecksum(std::uint32_t sum, std::span<const std::uint8_t> bytes);
