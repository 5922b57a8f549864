/*
 * Add routes each part: a continuing part goes to Append, and anything else drops the collection
 * and goes to Start. Both enforce the bounds, and last_ holds the header the next part is compared
 * with.
 */
#include "session/part_joiner.h"

#include "session/session_commands.h"

bool TravelsInParts(const PacketHeader& header) {
  return header.CommandClass == CLASS_DATA ||
         (header.CommandClass == CLASS_KERNEL && header.Command == CMD_REPLY);
}

PartJoiner::PartJoiner(std::size_t max_payload, std::size_t max_parts)
    : max_payload_(max_payload), max_parts_(max_parts) {}

JoinResult PartJoiner::Add(Packet&& part, Packet& message) {
  if (collected_ && Continues(part.header)) return {Append(part, message), false};
  const bool discarded = collected_.has_value();
  collected_.reset();
  return {Start(std::move(part), message), discarded};
}

bool PartJoiner::Continues(const PacketHeader& header) const {
  // After PartsLeft 3 only PartsLeft 2 continues; the sum is taken in int, so 65535 + 1 cannot
  // wrap to 0.
  return header.CommandClass == last_.CommandClass && header.Command == last_.Command &&
         header.PartsLeft + 1 == last_.PartsLeft;
}

JoinStatus PartJoiner::Start(Packet&& part, Packet& message) {
  // PartsLeft + 1 is the announced part count, so an oversized message is refused at its first
  // part.
  if (part.payload.size() > max_payload_ || std::size_t{part.header.PartsLeft} + 1 > max_parts_)
    return JoinStatus::kTooLarge;
  if (part.header.PartsLeft == 0) {
    message = std::move(part);
    return JoinStatus::kComplete;
  }
  last_ = part.header;
  collected_ = std::move(part);
  return JoinStatus::kCollecting;
}

JoinStatus PartJoiner::Append(const Packet& part, Packet& message) {
  auto& joined = collected_->payload;
  // Compared with the room left rather than the total so nothing overflows; Start and Append keep
  // joined within max_payload_.
  if (part.payload.size() > max_payload_ - joined.size()) {
    collected_.reset();
    return JoinStatus::kTooLarge;
  }
  joined.insert(joined.end(), part.payload.begin(), part.payload.end());
  last_ = part.header;
  if (part.header.PartsLeft != 0) return JoinStatus::kCollecting;
  message = std::move(*collected_);
  collected_.reset();
  return JoinStatus::kComplete;
}
