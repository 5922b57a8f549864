// The acknowledgement rules of an established connection, on either side: which received
// packet is owed an acknowledgement, which sent packet awaits one, and what may go out next.
#pragma once

#include <cstdint>
#include <optional>

#include "session/packet_header.h"

/// A packet's class and command, as an acknowledgement names them.
struct CommandId {
  std::uint8_t command_class = 0;
  std::uint16_t command = 0;
  friend bool operator==(const CommandId&, const CommandId&) = default;
};

/// What the sender should put on the wire next.
enum class SendChoice {
  kNothing,  // busy, or nothing to send or acknowledge
  kPacket,   // take the next queued packet (it carries any owed acknowledgement)
  kBareAck,  // send a bare CMD_ACK for the owed acknowledgement
};

class AckState {
 public:
  /// Takes in a complete received packet. A packet whose AckClass or AckCommand is not 0
  /// acknowledges the last packet sent, which then no longer awaits; every packet but a
  /// CMD_ACK is owed an acknowledgement, replacing any owed before. Returns false when the
  /// packet acknowledges anything but the packet awaiting acknowledgement: the connection
  /// is broken.
  bool OnReceived(const PacketHeader& header);

  /// What may be sent now, given whether a packet waits in the send queue and whether the
  /// connection is busy (a send still being written out, or a packet only partly read).
  SendChoice NextSend(bool packet_queued, bool busy) const;

  /// Prepares a queued packet for the wire: AckClass/AckCommand name the owed
  /// acknowledgement (0 when none is owed, which it then no longer is), and the packet is
  /// remembered as awaiting acknowledgement.
  void StampOutgoing(PacketHeader& header);

  /// A bare CMD_ACK header naming the owed acknowledgement, which then no longer is owed;
  /// every other field is 0.
  PacketHeader TakeBareAck();

  /// The sent packet awaiting acknowledgement, if any.
  const std::optional<CommandId>& Awaited() const { return awaited_; }

  /// The received packet owed an acknowledgement, if any.
  const std::optional<CommandId>& Owed() const { return owed_; }

 private:
  std::optional<CommandId> awaited_;
  std::optional<CommandId> owed_;
};

/// True for a bare acknowledgement (kernel CMD_ACK), which is never itself acknowledged.
bool IsAck(const PacketHeader& header);
