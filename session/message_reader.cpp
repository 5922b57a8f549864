/*
 * Turns a byte stream into received packets. The packet reader cuts the stream into packets,
 * single-part packets pass straight through, and multi-part ones go to the joiner until the whole
 * message is there. A message that grows too large puts the reader into a lasting failed state.
 */
#include "session/message_reader.h"

MessageReader::MessageReader(std::size_t max_payload, std::size_t max_parts)
    : joiner_(max_payload, max_parts) {}

ReadStatus MessageReader::Read(std::span<const std::uint8_t>& bytes, ReceivedPacket& received) {
  // Once failed, every later call returns kFailed without consuming bytes.
  if (error_ != ReadError::kNone) return ReadStatus::kFailed;
  Packet packet;
  const ReadStatus status = packets_.Read(bytes, packet);
  if (status != ReadStatus::kPacket) return status;
  // The header is always reported. `message` stays empty until a multi-part message is complete.
  received = ReceivedPacket{packet.header, std::nullopt, false};
  if (!TravelsInParts(packet.header)) {
    received.message = std::move(packet);
    return ReadStatus::kPacket;
  }
  Packet joined;
  const JoinResult result = joiner_.Add(std::move(packet), joined);
  // Discarded parts are reported whatever the join status.
  received.parts_discarded = result.discarded;
  if (result.status == JoinStatus::kTooLarge) {
    error_ = ReadError::kMessageTooLarge;
    return ReadStatus::kFailed;
  }
  if (result.status == JoinStatus::kComplete) received.message = std::move(joined);
  return ReadStatus::kPacket;
}
