/*
 * Runs one protocol connection on its own thread. The owner's Send splits a payload into parts and
 * queues each as an outgoing record. The serving loop (Serve, then Step repeatedly) waits on the
 * socket and the session queue, writes one encoded packet at a time, and feeds received bytes to
 * the reader. It hands finished messages to the owner through the delivered deque and the owner's
 * event. Three optional deadlines (send, partly read packet, acknowledgement) bound each wait, and
 * the idle timeout applies when none runs. Run always finishes by closing the socket, reporting
 * failed sends and delivering kDisconnected.
 */
#include "session/client/tcpip_seance.h"

#include <algorithm>
#include <array>

#include "core/component_guard.h"
#include "platform/clock.h"
#include "session/client/log_text.h"
#include "session/part_splitter.h"
#include "session/session_commands.h"
#include "session/client/thread_registry.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

/// Socket errors that mean the peer went away; they end the session without a text.
bool PeerGone(DWORD error) { return error == WSAECONNRESET || error == ERROR_BROKEN_PIPE; }

// Either nonzero field counts as an acknowledgement; FeedReader uses this to stop the ack timer.
bool CarriesAck(const PacketHeader& header) { return header.AckClass != 0 || header.AckCommand != 0; }

// Rounds the remaining time up and clamps a passed deadline to zero: 0.3 ms left waits 1 ms, and 5
// ms overdue waits 0.
milliseconds Until(Clock::time_point deadline, Clock::time_point now) {
  return std::max(milliseconds{0}, std::chrono::ceil<milliseconds>(deadline - now));
}

}  // namespace

// The receive buffer holds a header plus the longest part plus one byte; ReceiveMissing never asks
// for more than the reader still misses.
CTCPIPSeance::CTCPIPSeance(CWorkThread* owner, std::uint32_t session_number, std::u16string_view name,
                           CAutoResetEvent* owner_event)
    : CSocketThread(owner, session_number, name),
      owner_event_(owner_event),
      receive_buffer_(kPacketHeaderSize + kMaxPartLength + 1) {}

// Stopping here keeps the thread from running while this class's members are destroyed.
CTCPIPSeance::~CTCPIPSeance() { Stop(); }

HRESULT CTCPIPSeance::Send(std::uint32_t destination_thread, std::uint32_t thread_id,
                           std::uint8_t command_class, std::uint16_t command,
                           std::span<const std::uint8_t> payload, std::uint16_t notify_number, bool track) {
  return Guarded([&] {
    PacketHeader header;
    header.ThreadID = thread_id;
    header.DestinationThreadID = destination_thread;
    header.CommandClass = command_class;
    header.Command = command;
    // Every part gets the same notify number and track flag, so a failed send is reported once
    // however many parts it had.
    std::vector<Packet> parts;
    const HRESULT split = SplitPayload(header, payload, parts);
    if (FAILED(split)) return split;
    for (Packet& part : parts) {
      auto record = std::make_unique<OutgoingPacketRecord>();
      record->notify_number = notify_number;
      record->track_reply = track;
      record->packet = std::move(part);
      // Parts queued before a dropped one stay queued.
      if (!QueueOwn(std::move(record))) return E_FAIL;
    }
    return S_OK;
  });
}

// Oldest first, because Deliver appends at the back.
RecordPtr CTCPIPSeance::TakeDelivered() {
  std::lock_guard guard(delivered_lock_);
  if (delivered_.empty()) return nullptr;
  RecordPtr record = std::move(delivered_.front());
  delivered_.pop_front();
  return record;
}

void CTCPIPSeance::Deliver(RecordPtr record) {
  {
    std::lock_guard guard(delivered_lock_);
    delivered_.push_back(std::move(record));
  }
  if (owner_event_ != nullptr) owner_event_->Set();
}

void CTCPIPSeance::Close(int stage) {
  // Other stages close nothing here.
  if (stage == 2) CloseSocket();
}

void CTCPIPSeance::Run(bool restarted) {
  // A restarted run skips connecting but still runs the whole cleanup below.
  if (!restarted) ConnectAndServe();
  // The socket closes before failures are reported, so nothing reported as failed can still go
  // out.
  CloseSocket();
  ReportFailedSends();
  Deliver(std::make_unique<SessionRecord>(RecordKind::kDisconnected));
  BroadcastEndNotice(Number());
}

void CTCPIPSeance::ReportFailedSends() {
  // The packet awaiting its acknowledgement failed, and so did every one still queued, which
  // no session will send now; the parts of one send share a number, reported once.
  std::vector<std::uint16_t> failed;
  // Example: awaiting notify 5 while queued parts carry 5, 5, 7 and 0 gives end notices for 5 and
  // 7 only.
  if (unacknowledged_notify_ != 0) failed.push_back(unacknowledged_notify_);
  unacknowledged_notify_ = 0;
  // Draining empties the session queue; records of other kinds are dropped.
  while (RecordPtr record = TakeRecord()) {
    if (record->kind != RecordKind::kOutgoingPacket) continue;
    const std::uint16_t notify = static_cast<const OutgoingPacketRecord&>(*record).notify_number;
    if (notify != 0 && std::ranges::find(failed, notify) == failed.end()) failed.push_back(notify);
  }
  for (const std::uint16_t notify : failed) BroadcastEndNotice(notify);
}

SocketIo CTCPIPSeance::ReceiveMissing(std::span<const std::uint8_t>& bytes) {
  // Asking only for what the reader misses keeps one receive from running into the next packet;
  // `bytes` points into receive_buffer_ and is valid until the next receive.
  const std::size_t wanted = reader_.Packets().BytesMissing();
  const SocketIo io = ReceiveSome(std::span(receive_buffer_).first(wanted));
  bytes = std::span<const std::uint8_t>(receive_buffer_).first(io.bytes);
  return io;
}

PhaseResult CTCPIPSeance::ReadPacketWithin(milliseconds wait, Packet& packet) {
  for (;;) {
    // Each pass waits the full `wait` again, so a packet arriving in slow pieces can take longer
    // than `wait` overall.
    const SocketWakeup wakeup = WaitForWork(POLLIN, false, wait);
    if (wakeup.stopped) return PhaseResult::kStopped;
    if (wakeup.timed_out) return PhaseResult::kTimeout;
    std::span<const std::uint8_t> bytes;
    const SocketIo io = ReceiveMissing(bytes);
    if (io.closed || PeerGone(io.error)) return PhaseResult::kClosed;
    if (io.error != 0) {
      LogSocketError(u"WSARecv", io.error);
      return PhaseResult::kFailed;
    }
    ReceivedPacket received;
    const ReadStatus status = reader_.Read(bytes, received);
    if (status == ReadStatus::kFailed) {
      LogReadFailure();
      return PhaseResult::kDamaged;
    }
    if (status == ReadStatus::kPacket) {
      // When the reader assembled no message, only the header comes back, with an empty payload.
      packet = received.message ? std::move(*received.message) : Packet{received.header, {}};
      return PhaseResult::kDone;
    }
  }
}

PhaseResult CTCPIPSeance::WriteAllWithin(std::span<const std::uint8_t> bytes, milliseconds wait) {
  for (;;) {
    // The first write is tried before any wait; only a partial write leads to waiting for POLLOUT.
    const SocketIo io = SendSome(bytes);
    if (PeerGone(io.error)) return PhaseResult::kClosed;
    if (io.error != 0) {
      LogSocketError(u"WSASend", io.error);
      return PhaseResult::kFailed;
    }
    bytes = bytes.subspan(io.bytes);
    if (bytes.empty()) return PhaseResult::kDone;
    const SocketWakeup wakeup = WaitForWork(POLLOUT, false, wait);
    if (wakeup.stopped) return PhaseResult::kStopped;
    if (wakeup.timed_out) return PhaseResult::kTimeout;
  }
}

void CTCPIPSeance::LogReadFailure() const {
  // A checksum mismatch logs both sums as 8 hex digits; any other reader error logs the oversize
  // text.
  if (reader_.Error() == ReadError::kChecksumMismatch) {
    const PacketReader& packets = reader_.Packets();
    Log(kLogError, u"Несовпадение контрольной суммы пакета. Заявлено: 0x" +
                       HexText(packets.DeclaredChecksum(), 8) + u", Контроль: 0x" +
                       HexText(packets.ComputedChecksum(), 8));
  } else {
    Log(kLogError, u"Размер пакета превышает допустимый");
  }
}

void CTCPIPSeance::Serve() {
  Deliver(std::make_unique<SessionRecord>(RecordKind::kConnected));
  // Requests queued while the connection was being made go out at once: the connection
  // procedure may already have used up their queue signal.
  if (!PumpSend()) return;
  // Step returns false when the session ends; Run then does the cleanup.
  while (Step()) {
  }
}

// Example: the send deadline is 200 ms away and the ack deadline 5 s away, so the wait is 200 ms;
// with no deadline set it is idle_timeout.
milliseconds CTCPIPSeance::NextWait(Clock::time_point now) const {
  std::optional<Clock::time_point> earliest;
  for (const auto& deadline : {send_deadline_, receive_deadline_, ack_deadline_}) {
    if (deadline && (!earliest || *deadline < *earliest)) earliest = deadline;
  }
  return earliest ? Until(*earliest, now) : idle_timeout;
}

// Names the earliest running deadline, the one whose expiry ended the wait; with none running, the
// idle timeout expired, and the VERIFY text is logged.
void CTCPIPSeance::LogExpiredTimer() const {
  struct Timer {
    const std::optional<Clock::time_point>* deadline;
    milliseconds length;
    std::u16string_view text;
  };
  const std::array<Timer, 3> timers{{
      {&receive_deadline_, receive_timeout, u"Превышено время ожидания приёма окончания пакета ("},
      {&send_deadline_, send_timeout, u"Превышено время завершения отсылки пакета ("},
      {&ack_deadline_, ack_timeout, u"Превышено время ожидания подтверждения ("},
  }};
  const Timer* expired = nullptr;
  for (const Timer& timer : timers) {
    if (*timer.deadline && (expired == nullptr || **timer.deadline < **expired->deadline)) expired = &timer;
  }
  const std::u16string_view text =
      expired ? expired->text : std::u16string_view(u"Превышено время ожидания пакета VERIFY (");
  const milliseconds length = expired ? expired->length : idle_timeout;
  Log(kLogWarning, std::u16string(text) + DecimalText(length.count()) + u" мс)");
}

bool CTCPIPSeance::Step() {
  // Taken before waiting: a timeout with no timer running means the idle wait ran out, and that
  // always ends the session.
  const bool timers_run = send_deadline_ || receive_deadline_ || ack_deadline_;
  const SocketWakeup wakeup =
      WaitForWork(static_cast<short>(POLLIN | (sending_ ? POLLOUT : 0)), true, NextWait(SteadyNow()));
  if (wakeup.stopped) return false;
  if (wakeup.timed_out) {
    // poll() rounds to milliseconds: a timer that has not quite expired gets another wait.
    if (timers_run && NextWait(SteadyNow()) > milliseconds{0}) return true;
    LogExpiredTimer();
    return false;
  }
  // The pending send is advanced before reading; PumpSend may then start the next packet.
  if ((wakeup.revents & POLLOUT) && sending_ && !ContinueSend()) return false;
  if ((wakeup.revents & (POLLIN | POLLHUP | POLLERR)) && !ReceiveMore()) return false;
  return PumpSend();
}

bool CTCPIPSeance::PumpSend() {
  // Only one packet is on the wire at a time, and none starts while a received packet is partly
  // read; acks_ chooses between a queued packet, a bare acknowledgement, or nothing.
  while (!sending_ && !reader_.Packets().PartlyRead()) {
    std::vector<std::uint8_t> wire;
    switch (acks_.NextSend(QueueLength() > 0, false)) {
      case SendChoice::kNothing:
        return true;
      case SendChoice::kPacket:
        if (!TakeQueuedPacket(wire)) return false;
        break;
      case SendChoice::kBareAck:
        EncodePacket(acks_.TakeBareAck(), {}, wire);
        break;
    }
    // An empty wire means the taken record was skipped (none, unknown kind, too long), so the loop
    // asks acks_ again.
    if (!wire.empty() && !StartSend(std::move(wire))) return false;
  }
  return true;
}

// Returns false only for a queued disconnect command, which ends the session; skipped records
// return true with an empty wire.
bool CTCPIPSeance::TakeQueuedPacket(std::vector<std::uint8_t>& wire) {
  RecordPtr record = TakeRecord();
  if (record == nullptr) return true;
  if (record->kind != RecordKind::kOutgoingPacket) {
    Log(kLogWarning, u"Неопознанная команда: 0x" + HexText(static_cast<unsigned>(record->kind)));
    return true;
  }
  auto& outgoing = static_cast<OutgoingPacketRecord&>(*record);
  Packet& packet = outgoing.packet;
  if (packet.header.CommandClass == CLASS_KERNEL && packet.header.Command == CMD_DISCONNECT) {
    Log(kLogWarning, u"Инициализация разъединения");
    return false;
  }
  if (packet.payload.size() > kMaxPartLength) {  // only Send's parts fit the wire
    if (outgoing.notify_number != 0) BroadcastEndNotice(outgoing.notify_number);
    return true;
  }
  // Remembered until acks_ stops awaiting, so ReportFailedSends can name this send if the session
  // ends first.
  unacknowledged_notify_ = outgoing.notify_number;
  // Cleared so only acks_.StampOutgoing decides what the header acknowledges.
  packet.header.AckClass = 0;
  packet.header.AckCommand = 0;
  if (outgoing.track_reply) tracked_.Track(packet);
  acks_.StampOutgoing(packet.header);
  EncodePacket(packet.header, packet.payload, wire);
  return true;
}

// The send deadline covers the whole packet; the first write is tried at once.
bool CTCPIPSeance::StartSend(std::vector<std::uint8_t> wire) {
  send_buffer_ = std::move(wire);
  send_offset_ = 0;
  sending_ = true;
  send_deadline_ = SteadyNow() + send_timeout;
  return ContinueSend();
}

bool CTCPIPSeance::ContinueSend() {
  const SocketIo io = SendSome(std::span<const std::uint8_t>(send_buffer_).subspan(send_offset_));
  if (PeerGone(io.error)) return false;
  if (io.error != 0) {
    LogSocketError(u"WSASend", io.error);
    return false;
  }
  send_offset_ += io.bytes;
  if (send_offset_ < send_buffer_.size()) return true;
  sending_ = false;
  send_deadline_.reset();
  // The ack timer starts only when the whole packet is out; a timer already running is kept, not
  // extended.
  if (acks_.Awaited() && !ack_deadline_) ack_deadline_ = SteadyNow() + ack_timeout;
  return true;
}

bool CTCPIPSeance::ReceiveMore() {
  std::span<const std::uint8_t> bytes;
  const SocketIo io = ReceiveMissing(bytes);
  // A closed or reset connection ends the session without a log line.
  if (io.closed || PeerGone(io.error)) return false;
  if (io.error != 0) {
    Log(kLogError, u"Ошибка приёма. Ошибка: " + DecimalText(io.error));
    return false;
  }
  // A receive of no bytes with no error keeps the session running.
  return bytes.empty() || FeedReader(bytes);
}

bool CTCPIPSeance::FeedReader(std::span<const std::uint8_t> bytes) {
  ReceivedPacket received;
  const ReadStatus status = reader_.Read(bytes, received);
  if (status == ReadStatus::kFailed) {
    LogReadFailure();
    return false;
  }
  if (status == ReadStatus::kNeedMore) {
    // Restarted on each piece, so it bounds the gap between pieces, not the whole packet: with 30
    // s, pieces every 20 s never expire it.
    receive_deadline_ = SteadyNow() + receive_timeout;
    return true;
  }
  receive_deadline_.reset();
  // The ack timer stops before OnReceived checks that the acknowledgement matches.
  if (CarriesAck(received.header)) ack_deadline_.reset();
  return HandlePacket(received);
}

bool CTCPIPSeance::HandlePacket(ReceivedPacket& received) {
  const PacketHeader& header = received.header;
  if (!acks_.OnReceived(header)) {
    Log(kLogError, u"Переданная команда не совпала с подтверждением приёма");
    return false;
  }
  // Once nothing is awaited, the last sent packet counts as acknowledged and is no longer reported
  // as failed.
  if (!acks_.Awaited()) unacknowledged_notify_ = 0;
  if (IsAck(header)) return true;
  // Under suppress_delivery the packet is still acknowledged, and signals below still pass.
  if (TravelsInParts(header) && !suppress_delivery) {
    if (received.parts_discarded) {
      Log(kLogWarning, u"Части сообщения, переданные в предыдущем и текущем пакете не стыкуются");
    }
    if (received.message) DeliverMessage(std::move(*received.message));
  }
  if (header.CommandClass == CLASS_KERNEL && header.Command == CMD_SIGNAL) PassSignal(header);
  return true;
}

void CTCPIPSeance::DeliverMessage(Packet&& message) {
  // A reply is delivered only when it matches a tracked request, paired with that request; an
  // unmatched reply is dropped. Only FinalReply equal to 1 marks the last reply.
  if (message.header.CommandClass == CLASS_KERNEL && message.header.Command == CMD_REPLY) {
    std::optional<Packet> request = tracked_.Match(message.header);
    if (!request) return;
    auto record = std::make_unique<TrackedReplyRecord>();
    record->session_number = Number();
    record->final_reply = message.header.FinalReply == 1;
    record->request = std::move(*request);
    record->reply = std::move(message);
    Deliver(std::move(record));
    return;
  }
  auto record = std::make_unique<ReceivedPacketRecord>();
  record->server_address = server_address_;
  record->packet = std::move(message);
  // The session number is cut to 16 bits to fit ConnectionNO.
  record->packet.header.ConnectionNO = static_cast<std::uint16_t>(Number());
  Deliver(std::move(record));
}

void CTCPIPSeance::PassSignal(const PacketHeader& header) {
  // Only sessions without an owner event forward signals; the header's ConnectionNO travels as the
  // value.
  if (owner_event_ != nullptr) return;
  auto record = std::make_unique<SignalRecord>();
  record->value = header.ConnectionNO;
  if (!QueueToRegisteredThread(header.DestinationThreadID, std::move(record))) {
    Log(kLogWarning, u"Не найден поток-адресат команды (" + DecimalText(header.DestinationThreadID) + u")");
  }
}
