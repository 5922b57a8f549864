// The records that worker threads hand each other through their queues: log lines for the
// log thread, packets and connection news between a session thread and its owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/systemtime.h"
#include "session/packet.h"

/// What a queued record carries; the values are the kinds the threads agree on.
enum class RecordKind : std::uint16_t {
  kReceivedPacket = 2,      // session -> owner: a complete received packet
  kSignal = 3,              // session -> a registered thread: a CMD_SIGNAL value
  kSessionEnded = 4,        // session -> all registered threads: a connection ended or a send failed
  kLogLine = 0x101,         // any thread -> log thread
  kConnected = 0x301,       // session -> owner: the start exchange is done
  kDisconnected = 0x302,    // session -> owner: the connection has ended
  kOutgoingPacket = 0x303,  // owner -> session: one part of a packet to send
  kTrackedReply = 0x304,    // session -> owner: a reply to a tracked request
};

/// The common start of every record. Records travel by pointer and are owned by whoever
/// holds the pointer; a record without content beyond its kind (0x301, 0x302) is this alone.
struct SessionRecord {
  explicit SessionRecord(RecordKind record_kind) : kind(record_kind) {}
  virtual ~SessionRecord() = default;

  RecordKind kind;
};

using RecordPtr = std::unique_ptr<SessionRecord>;

/// One diagnostic line on its way to the log thread.
struct LogRecord : SessionRecord {
  LogRecord() : SessionRecord(RecordKind::kLogLine) {}

  std::uint8_t level = 0;
  SYSTEMTIME time;             // local time the line was written
  std::uint32_t thread_number = 0;
  std::u16string thread_name;
  std::u16string text;
};

/// One part of an outgoing packet, queued by the owner on the session thread.
struct OutgoingPacketRecord : SessionRecord {
  OutgoingPacketRecord() : SessionRecord(RecordKind::kOutgoingPacket) {}

  std::uint16_t notify_number = 0;  // reported in a kind 4 record when the send fails
  bool track_reply = false;         // keep the request and deliver its replies as 0x304
  Packet packet;                    // header with the routing fields and DataLength set
};

/// A received packet for the owner, parts joined.
struct ReceivedPacketRecord : SessionRecord {
  ReceivedPacketRecord() : SessionRecord(RecordKind::kReceivedPacket) {}

  std::uint32_t server_address = 0;  // IPv4, network byte order
  Packet packet;                     // ConnectionNO replaced by the local session number
};

/// A reply to a tracked request, together with the request it answers.
struct TrackedReplyRecord : SessionRecord {
  TrackedReplyRecord() : SessionRecord(RecordKind::kTrackedReply) {}

  std::uint32_t session_number = 0;
  bool final_reply = false;
  Packet request;
  Packet reply;
};

/// The value of a CMD_SIGNAL packet (taken from its ConnectionNO position).
struct SignalRecord : SessionRecord {
  SignalRecord() : SessionRecord(RecordKind::kSignal) {}

  std::uint16_t value = 0;
};

/// News that a connection ended (its session number) or a send failed (its notify number).
struct SessionEndedRecord : SessionRecord {
  SessionEndedRecord() : SessionRecord(RecordKind::kSessionEnded) {}

  std::uint32_t number = 0;
};
