// Cuts a received byte stream, arriving in any chunking, into checked packets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "session/packet.h"

enum class ReadStatus {
  kNeedMore,  // every byte given was taken; the packet is not complete yet
  kPacket,    // one whole packet is ready
  kFailed,    // the stream is broken: the connection must close (see ReadError)
};

enum class ReadError {
  kNone,
  kLengthTooLarge,    // a header announced more than 8191 payload bytes
  kChecksumMismatch,  // a packet's bytes do not add up to its Checksum
  kMessageTooLarge,   // the parts of one message pass the receiver's bounds
};

class PacketReader {
 public:
  /// Takes bytes from the front of `bytes` (which is advanced past them) up to the end of
  /// one packet, never beyond it. Returns kPacket with `packet` filled, kNeedMore when
  /// `bytes` ran out first, or kFailed; a failed reader takes nothing more.
  ReadStatus Read(std::span<const std::uint8_t>& bytes, Packet& packet);

  /// How many bytes are still missing: of the header while it is incomplete, then of the
  /// payload. A receive that asks for exactly these never covers two packets.
  std::size_t BytesMissing() const;

  /// Whether a packet has been begun but not finished.
  bool PartlyRead() const { return header_filled_ != 0; }
  /// Bytes held for the packet being read: its header so far and the room for its payload.
  std::size_t HeldBytes() const { return header_filled_ + payload_.capacity(); }

  /// Why the reader failed; kNone while it has not.
  ReadError Error() const { return error_; }

  /// The Checksum the failed packet declared and the sum its bytes gave.
  std::uint32_t DeclaredChecksum() const { return header_.Checksum; }
  std::uint32_t ComputedChecksum() const { return computed_checksum_; }

 private:
  void TakeHeaderBytes(std::span<const std::uint8_t>& bytes);
  void TakePayloadBytes(std::span<const std::uint8_t>& bytes);
  ReadStatus Finish(Packet& packet);

  std::array<std::uint8_t, kPacketHeaderSize> header_bytes_{};
  std::size_t header_filled_ = 0;
  PacketHeader header_;
  std::vector<std::uint8_t> payload_;
  std::uint32_t computed_checksum_ = 0;
  ReadError error_ = ReadError::kNone;
};
