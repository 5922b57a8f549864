// Collecting the parts of a long payload and joining them into one packet, with bounds on
// what a peer can make the receiver hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "session/packet.h"

/// What a receiver holds for one message at most, unless told otherwise: 4 MiB joined, and
/// as many parts as that takes in full 8191-byte parts.
inline constexpr std::size_t kDefaultMaxJoinedPayload = std::size_t{4} << 20;
inline constexpr std::size_t kDefaultMaxJoinedParts =
    (kDefaultMaxJoinedPayload + kMaxPartLength - 1) / kMaxPartLength;

enum class JoinStatus {
  kCollecting,  // the part was kept; more must follow
  kComplete,    // a whole message is ready
  kTooLarge,    // the message would pass a bound: everything collected is dropped
};

struct JoinResult {
  JoinStatus status = JoinStatus::kCollecting;
  bool discarded = false;  // parts collected before did not fit this one and were dropped
};

/// True for the packets that may travel in parts and are joined on receipt: data commands
/// and replies to tracked requests.
bool TravelsInParts(const PacketHeader& header);

class PartJoiner {
 public:
  /// A joiner that refuses messages of more than `max_payload` bytes or `max_parts` parts.
  explicit PartJoiner(std::size_t max_payload = kDefaultMaxJoinedPayload,
                      std::size_t max_parts = kDefaultMaxJoinedParts);

  /// Takes the next received part. A part continues the collection when it has the class
  /// and command of the part before and a PartsLeft one less; otherwise the collection is
  /// dropped and the part starts a new one, or, with PartsLeft 0, stands alone. On
  /// kComplete `message` holds the first part's header and all payloads joined in order.
  JoinResult Add(Packet&& part, Packet& message);

  /// Whether parts are being collected.
  bool Collecting() const { return collected_.has_value(); }
  /// Payload bytes of the parts collected so far.
  std::size_t CollectedBytes() const { return collected_ ? collected_->payload.size() : 0; }

 private:
  bool Continues(const PacketHeader& header) const;
  JoinStatus Start(Packet&& part, Packet& message);
  JoinStatus Append(const Packet& part, Packet& message);

  std::size_t max_payload_;
  std::size_t max_parts_;
  std::optional<Packet> collected_;  // first part's header, payloads so far
  PacketHeader last_;                // header of the last part taken
};
