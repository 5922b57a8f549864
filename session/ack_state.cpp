/*
 * Implements the per-connection acknowledgement bookkeeping declared in AckState. Incoming headers
 * update which sent packet still awaits an acknowledgement and which received one is owed one.
 * NextSend reads that state, and StampOutgoing or TakeBareAck then consume the owed
 * acknowledgement.
 */
#include "session/ack_state.h"

#include "session/session_commands.h"

bool IsAck(const PacketHeader& header) {
  return header.CommandClass == CLASS_KERNEL && header.Command == CMD_ACK;
}

bool AckState::OnReceived(const PacketHeader& header) {
  if (header.AckClass != 0 || header.AckCommand != 0) {
    // With nothing awaited, awaited_ is empty and compares unequal to any CommandId, so an
    // unexpected acknowledgement returns false.
    if (awaited_ != CommandId{header.AckClass, header.AckCommand}) return false;
    awaited_.reset();
  }
  // A bare CMD_ACK leaves any acknowledgement still owed in place.
  if (!IsAck(header)) owed_ = CommandId{header.CommandClass, header.Command};
  return true;
}

SendChoice AckState::NextSend(bool packet_queued, bool busy) const {
  if (busy) return SendChoice::kNothing;
  // Only one packet may await acknowledgement at a time. A queued packet therefore waits while
  // awaited_ is set, though a bare acknowledgement may still go out.
  if (packet_queued && !awaited_) return SendChoice::kPacket;
  return owed_ ? SendChoice::kBareAck : SendChoice::kNothing;
}

void AckState::StampOutgoing(PacketHeader& header) {
  const CommandId ack = owed_.value_or(CommandId{});
  header.AckClass = ack.command_class;
  header.AckCommand = ack.command;
  owed_.reset();
  // Overwrites any earlier awaited packet, so it must be called only for a packet that will really
  // be sent.
  awaited_ = CommandId{header.CommandClass, header.Command};
}

PacketHeader AckState::TakeBareAck() {
  PacketHeader header;
  header.CommandClass = CLASS_KERNEL;
  header.Command = CMD_ACK;
  const CommandId ack = owed_.value_or(CommandId{});
  header.AckClass = ack.command_class;
  header.AckCommand = ack.command;
  owed_.reset();
  return header;
}
