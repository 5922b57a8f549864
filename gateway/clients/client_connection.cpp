/*
 * Drives one client connection through three phases: waiting for a checked CMD_START, established,
 * and closed. OnReceived passes bytes to the reader and each whole packet to TakePacket, which
 * queues data-class messages as DataRequests. The owner takes these one at a time with TakeRequest
 * and answers each with OnReply. Pump sends the reply's parts, or bare acks, one packet at a time,
 * and only after OnWritten has drained the previous one. Every timer is an optional deadline:
 * NextDeadline reports the earliest, and OnTimer closes on the first that has passed. Fail is the
 * single way to close.
 */
#include "gateway/clients/client_connection.h"

#include <algorithm>
#include <array>

#include "session/connection_number.h"
#include "session/packet.h"
#include "session/part_splitter.h"
#include "session/session_commands.h"
#include "session/start_block.h"

namespace {

using Clock = ClientConnection::Clock;

// A header acknowledges a packet when either ack field is nonzero; TakeEstablished stops the ack
// timer on such a header.
bool CarriesAck(const PacketHeader& header) { return header.AckClass != 0 || header.AckCommand != 0; }

// Builds the header for kernel handshake packets; the header keeps only the low 16 bits of the
// connection number, while number_ keeps all 32.
PacketHeader KernelHeader(std::uint16_t command, std::uint32_t number) {
  PacketHeader header;
  header.CommandClass = CLASS_KERNEL;
  header.Command = command;
  header.ConnectionNO = static_cast<std::uint16_t>(number);
  return header;
}

// Keeps the smaller of the two deadlines, and an empty deadline never replaces one. For example,
// an earliest of 10 s and a deadline of 7 s leave 7 s; if every deadline is empty, earliest stays
// empty.
void Earliest(std::optional<Clock::time_point>& earliest, const std::optional<Clock::time_point>& deadline) {
  if (deadline && (!earliest || *deadline < *earliest)) earliest = deadline;
}

}  // namespace

// The reader's part bound is the ceiling of max_joined_payload / kMaxPartLength; for example, 1000
// and 300 give 4. The start timer runs from acceptance.
ClientConnection::ClientConnection(std::uint32_t number, const ConnectionLimits& limits, Clock::time_point now)
    : number_(number),
      limits_(limits),
      reader_(limits.max_joined_payload, (limits.max_joined_payload + kMaxPartLength - 1) / kMaxPartLength),
      last_activity_(now),
      start_deadline_(now + limits.start_timeout) {
  // Output() is non-empty as soon as the connection is built, and Emit also starts the send timer
  // for this first packet.
  Emit(KernelHeader(CMD_CONNECTION_NO, number), EncodeConnectionNo({number}), now);
}

// Clearing unsent output means nothing more is written once closed. Returning false lets callers
// end with `return Fail(...)`.
bool ClientConnection::Fail(std::string_view reason) {
  phase_ = Phase::kClosed;
  close_reason_ = reason;
  output_.clear();
  output_offset_ = 0;
  return false;
}

bool ClientConnection::OnReceived(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  if (Closed()) return false;
  last_activity_ = now;
  while (!bytes.empty()) {
    ReceivedPacket received;
    // Each pass yields at most one whole packet; kNeedMore means the remaining bytes are held
    // inside the reader.
    const ReadStatus status = reader_.Read(bytes, received);
    if (status == ReadStatus::kFailed) {
      // Maps the reader's error to a close reason; any error other than the two named is reported
      // as "packet length too large".
      return Fail(reader_.Error() == ReadError::kChecksumMismatch ? "checksum mismatch"
                  : reader_.Error() == ReadError::kMessageTooLarge ? "request too large"
                                                                   : "packet length too large");
    }
    if (status == ReadStatus::kNeedMore) break;
    if (!TakePacket(received, now)) return false;
  }
  // The receive timer starts the first time input ends mid-packet and is not pushed back by
  // further partial input. Only a completed packet (TakePacket) or an input that ends on a packet
  // boundary clears it.
  if (reader_.Packets().PartlyRead()) {
    if (!receive_deadline_) receive_deadline_ = now + limits_.receive_timeout;
  } else {
    receive_deadline_.reset();
  }
  // A packet just taken may carry an acknowledgement that lets a waiting part or bare ack go out.
  Pump(now);
  return true;
}

bool ClientConnection::TakePacket(ReceivedPacket& received, Clock::time_point now) {
  receive_deadline_.reset();
  // Only the first packet is treated this way. Once it checks, the start timer gives way to the
  // logon timer, and the START is acknowledged by a kernel CMD_ACK naming CMD_START, emitted
  // directly rather than through acks_.
  if (phase_ == Phase::kAwaitingStart) {
    if (!CheckStart(received)) return false;
    start_deadline_.reset();
    logon_deadline_ = now + limits_.logon_timeout;
    phase_ = Phase::kEstablished;
    PacketHeader ack = KernelHeader(CMD_ACK, number_);
    ack.AckClass = CLASS_KERNEL;
    ack.AckCommand = CMD_START;
    Emit(ack, {}, now);
    return true;
  }
  return TakeEstablished(received);
}

bool ClientConnection::CheckStart(const ReceivedPacket& received) {
  const PacketHeader& header = received.header;
  if (header.CommandClass != CLASS_KERNEL || header.Command != CMD_START || !received.message)
    return Fail("first packet is not CMD_START");
  StartBlock block;
  if (FAILED(ReadStartPayload(received.message->payload, limits_.scramble_constant, block)))
    return Fail("start block does not check");
  return true;
}

bool ClientConnection::TakeEstablished(ReceivedPacket& received) {
  const PacketHeader& header = received.header;
  // Every established packet passes through acks_ first; an acknowledgement that does not match
  // closes the connection.
  if (!acks_.OnReceived(header)) return Fail("acknowledgement names another packet");
  if (CarriesAck(header)) ack_deadline_.reset();
  // Kernel packets and packets without a message are accepted without creating a request.
  if (header.CommandClass != CLASS_DATA || !received.message) return true;
  return QueueRequest(std::move(*received.message));
}

// Both the count and the total bytes are bounded. The byte bound is the same max_joined_payload
// that limits one request, so all waiting requests together may not exceed it. For example, with 8
// allowed, the ninth waiting request closes the connection.
bool ClientConnection::QueueRequest(Packet&& message) {
  if (requests_.size() >= limits_.max_queued_requests ||
      queued_bytes_ + message.payload.size() > limits_.max_joined_payload)
    return Fail("too many requests outstanding");
  queued_bytes_ += message.payload.size();
  requests_.push_back(DataRequest{message.header.Command, std::move(message.payload), {}, {}});
  return true;
}

// Only one request is out at a time; answering_ stays set until the reply is sent or released. The
// request's bytes move from queued_bytes_ to answering_bytes_ so that HeldBytes still counts them.
std::optional<DataRequest> ClientConnection::TakeRequest() {
  if (Closed() || answering_ || requests_.empty()) return std::nullopt;
  DataRequest request = std::move(requests_.front());
  requests_.pop_front();
  queued_bytes_ -= request.payload.size();
  answering_bytes_ = request.payload.size();
  request.recorded_login = recorded_login_;
  answering_ = true;
  return request;
}

PacketHeader ClientConnection::ReplyHeader(std::uint16_t command) const {
  PacketHeader header;
  header.ThreadID = kDataThreadID;
  header.ConnectionNO = static_cast<std::uint16_t>(number_);
  header.CommandClass = CLASS_DATA;
  header.Command = command;
  return header;
}

// A reply is ignored when the connection is closed, when no request is out, or while an earlier
// reply is held. The reply's recorded_login replaces the stored one, so a reply must carry the
// login back even when it is unchanged.
void ClientConnection::OnReply(DataReply reply, Clock::time_point now) {
  if (Closed() || !answering_ || reply_hold_) return;
  answering_bytes_ = 0;
  last_activity_ = now;
  recorded_login_ = std::move(reply.recorded_login);
  if (LoggedOn()) logon_deadline_.reset();
  std::vector<Packet> parts;
  // A reply whose payload cannot be split closes the connection.
  if (FAILED(SplitPayload(ReplyHeader(reply.command), reply.payload, parts))) {
    Fail("reply too large");
    return;
  }
  for (Packet& part : parts) reply_parts_.push_back(std::move(part));
  // With a hold-back, the parts wait in reply_parts_ and OnTimer releases them when reply_hold_
  // passes.
  if (reply.hold_back > std::chrono::milliseconds::zero()) {
    reply_hold_ = now + reply.hold_back;  // still answering: nothing else is taken meanwhile
    return;
  }
  answering_ = false;
  Pump(now);
}

void ClientConnection::ReleaseHeldReply(Clock::time_point now) {
  reply_hold_.reset();
  answering_ = false;
  Pump(now);
}

// Sums bytes in the reader, bytes in waiting requests, and bytes of the request being answered.
std::size_t ClientConnection::HeldBytes() const { return reader_.HeldBytes() + queued_bytes_ + answering_bytes_; }

void ClientConnection::Pump(Clock::time_point now) {
  // Sends at most one packet per call, and only while established, no reply is held, all earlier
  // output is written, and no packet is half read.
  if (!Established() || reply_hold_ || !Output().empty() || reader_.Packets().PartlyRead()) return;
  switch (acks_.NextSend(!reply_parts_.empty(), false)) {
    case SendChoice::kNothing:
      return;
    case SendChoice::kPacket: {
      Packet part = std::move(reply_parts_.front());
      reply_parts_.pop_front();
      // Reply parts get their acknowledgement fields from acks_ only at send time.
      acks_.StampOutgoing(part.header);
      Emit(part.header, part.payload, now);
      return;
    }
    case SendChoice::kBareAck:
      Emit(acks_.TakeBareAck(), {}, now);
      return;
  }
}

// Each emit restarts the send timer, so the timeout covers the newest packet appended.
void ClientConnection::Emit(const PacketHeader& header, std::span<const std::uint8_t> payload,
                            Clock::time_point now) {
  std::vector<std::uint8_t> wire;
  EncodePacket(header, payload, wire);  // parts always fit one packet
  output_.insert(output_.end(), wire.begin(), wire.end());
  send_deadline_ = now + limits_.send_timeout;
}

std::span<const std::uint8_t> ClientConnection::Output() const {
  return std::span<const std::uint8_t>(output_).subspan(output_offset_);
}

void ClientConnection::OnWritten(std::size_t count, Clock::time_point now) {
  if (Closed()) return;
  // The count is clamped to what remains, so reporting too many bytes cannot move the offset past
  // the end.
  output_offset_ += std::min(count, Output().size());
  if (!Output().empty()) return;
  output_.clear();
  output_offset_ = 0;
  send_deadline_.reset();
  last_activity_ = now;
  // The ack timer starts once a packet is fully written, not when it is queued, and an already
  // running ack timer is kept.
  if (acks_.Awaited() && !ack_deadline_) ack_deadline_ = now + limits_.ack_timeout;
  Pump(now);
}

// Returns time_point::max() when no deadline is set.
Clock::time_point ClientConnection::NextDeadline() const {
  std::optional<Clock::time_point> earliest;
  for (const auto& deadline : {start_deadline_, receive_deadline_, send_deadline_, ack_deadline_, reply_hold_}) {
    Earliest(earliest, deadline);
  }
  // Neither idleness nor the logon deadline count while a request is being answered: a slow
  // database is not the client's silence, and the request may be its logon.
  if (!answering_) Earliest(earliest, logon_deadline_);
  // Idleness is measured from last_activity_, and only while no request is waiting or being
  // answered.
  if (!answering_ && requests_.empty()) Earliest(earliest, last_activity_ + limits_.idle_timeout);
  return earliest.value_or(Clock::time_point::max());
}

// Checks the four fault timers first, then releases a held reply, then checks the logon timer. By
// the last check, the only deadline NextDeadline can still find passed is the idle one.
bool ClientConnection::OnTimer(Clock::time_point now) {
  if (Closed()) return false;
  struct Timer {
    const std::optional<Clock::time_point>* deadline;
    std::string_view reason;
  };
  const std::array<Timer, 4> timers{{
      {&start_deadline_, "no CMD_START in time"},
      {&receive_deadline_, "rest of a packet not received in time"},
      {&send_deadline_, "packet not written out in time"},
      {&ack_deadline_, "no acknowledgement in time"},
  }};
  for (const Timer& timer : timers) {
    if (*timer.deadline && **timer.deadline <= now) return Fail(timer.reason);
  }
  // Releasing a held reply does not close the connection; its Pump may emit a packet and set a
  // fresh send deadline.
  if (reply_hold_ && *reply_hold_ <= now) ReleaseHeldReply(now);
  if (!answering_ && logon_deadline_ && *logon_deadline_ <= now) return Fail("no successful logon in time");
  if (NextDeadline() <= now) return Fail(kIdleCloseReason);
  return true;
}
