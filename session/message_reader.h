// The receiving side of one connection above the byte stream: whole packets, with the parts
// of long data payloads joined, or the error that ends the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "session/packet_reader.h"
#include "session/part_joiner.h"

/// What one received packet gives.
struct ReceivedPacket {
  PacketHeader header;            // the packet just read (the acknowledgement rules see each one)
  std::optional<Packet> message;  // to hand on: the packet itself, or a whole joined message;
                                  // none while parts are being collected
  bool parts_discarded = false;   // collected parts did not fit this one and were dropped
};

class MessageReader {
 public:
  /// A reader whose joined messages are bounded as PartJoiner's are.
  explicit MessageReader(std::size_t max_payload = kDefaultMaxJoinedPayload,
                         std::size_t max_parts = kDefaultMaxJoinedParts);

  /// Takes bytes from the front of `bytes` (advanced past them) up to the end of one packet.
  /// Returns kPacket with `received` filled, kNeedMore when `bytes` ran out, or kFailed
  /// (see Error); a failed reader takes nothing more.
  ReadStatus Read(std::span<const std::uint8_t>& bytes, ReceivedPacket& received);

  /// Why the reader failed; kNone while it has not.
  ReadError Error() const { return error_ != ReadError::kNone ? error_ : packets_.Error(); }
  /// The framing underneath: what is missing of the current packet, checksums of a failure.
  const PacketReader& Packets() const { return packets_; }
  /// Bytes held of messages not yet whole: the packet being read and the parts collected.
  std::size_t HeldBytes() const { return packets_.HeldBytes() + joiner_.CollectedBytes(); }

 private:
  PacketReader packets_;
  PartJoiner joiner_;
  ReadError error_ = ReadError::kNone;
};
