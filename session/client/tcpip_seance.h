// One protocol connection to the service on its own thread: the serving loop with its
// acknowledgement rules and timers, delivery of received packets to the owner, and the
// owner's side (queueing requests, taking what was delivered).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/hresult.h"
#include "session/ack_state.h"
#include "session/message_reader.h"
#include "session/client/socket_thread.h"
#include "session/client/tracked_requests.h"

/// How reading or writing one packet outside the serving loop ended.
enum class PhaseResult {
  kDone,     // the packet was read or written
  kTimeout,  // the wait ran out
  kStopped,  // the stop event came
  kClosed,   // the peer closed or reset the connection
  kDamaged,  // the packet failed its checks (logged)
  kFailed,   // a socket call failed (logged)
};

class CTCPIPSeance : public CSocketThread {
 public:
  /// A session numbered `session_number` (its thread number) that announces deliveries by
  /// setting `owner_event` (may be nullptr).
  CTCPIPSeance(CWorkThread* owner, std::uint32_t session_number, std::u16string_view name,
               CAutoResetEvent* owner_event);
  ~CTCPIPSeance() override;

  /// Queues `payload` for the service: copied, split into parts of at most 8191 bytes and
  /// each part queued as an outgoing record. `notify_number` (0: none) names the send in a
  /// kind 4 record to every registered thread should it fail, that is, should the session
  /// end before its last part is acknowledged; `track` asks for CMD_REPLY tracking. Returns S_OK, or
  /// E_INVALIDARG when the payload needs too many parts, E_FAIL when the queue dropped a part.
  HRESULT Send(std::uint32_t destination_thread, std::uint32_t thread_id, std::uint8_t command_class,
               std::uint16_t command, std::span<const std::uint8_t> payload,
               std::uint16_t notify_number = 0, bool track = false);

  /// Takes the oldest delivered record (kConnected, kDisconnected, kReceivedPacket,
  /// kTrackedReply), or nullptr when none waits.
  RecordPtr TakeDelivered();

  /// Queues `record` on this session's own queue; false when the queue dropped it.
  virtual bool QueueOwn(RecordPtr record) { return QueueRecord(std::move(record)); }

  /// Serving-loop timers: a send not finished, a packet partly read, an acknowledgement not
  /// come; and the wait with no timer running. Tests shorten them.
  std::chrono::milliseconds send_timeout{30000};
  std::chrono::milliseconds receive_timeout{30000};
  std::chrono::milliseconds ack_timeout{30000};
  std::chrono::milliseconds idle_timeout{90000};

  /// Received data packets are acknowledged but not delivered while this is set.
  bool suppress_delivery = false;

 protected:
  /// The second closing hook closes the socket.
  void Close(int stage) override;
  /// Connects and serves (only on a first run), then reports the sends that failed and the
  /// end to every registered thread, and the end to the owner.
  void Run(bool restarted) override;
  /// Opens the connection, runs its connection procedure and then Serve.
  virtual void ConnectAndServe() = 0;

  /// Announces the connection to the owner and serves it until it ends.
  void Serve();

  /// Reads one whole packet, waiting up to `wait` afresh after each arrival of bytes.
  PhaseResult ReadPacketWithin(std::chrono::milliseconds wait, Packet& packet);
  /// Writes all of `bytes`, waiting up to `wait` for the socket each time.
  PhaseResult WriteAllWithin(std::span<const std::uint8_t> bytes, std::chrono::milliseconds wait);

  /// Hands `record` to the owner and sets its event.
  void Deliver(RecordPtr record);

  std::uint32_t server_address_ = 0;  // IPv4, network byte order

 private:
  bool Step();
  std::chrono::milliseconds NextWait(std::chrono::steady_clock::time_point now) const;
  void LogExpiredTimer() const;
  bool PumpSend();
  bool TakeQueuedPacket(std::vector<std::uint8_t>& wire);
  bool StartSend(std::vector<std::uint8_t> wire);
  bool ContinueSend();
  bool ReceiveMore();
  SocketIo ReceiveMissing(std::span<const std::uint8_t>& bytes);
  bool FeedReader(std::span<const std::uint8_t> bytes);
  void LogReadFailure() const;
  bool HandlePacket(ReceivedPacket& received);
  void DeliverMessage(Packet&& message);
  void PassSignal(const PacketHeader& header);
  void ReportFailedSends();

  CAutoResetEvent* owner_event_;
  MessageReader reader_;
  AckState acks_;
  TrackedRequests tracked_;
  std::vector<std::uint8_t> send_buffer_;
  std::vector<std::uint8_t> receive_buffer_;
  std::size_t send_offset_ = 0;
  bool sending_ = false;
  std::uint16_t unacknowledged_notify_ = 0;  // notify number of the packet awaiting its ack
  std::optional<std::chrono::steady_clock::time_point> send_deadline_;
  std::optional<std::chrono::steady_clock::time_point> receive_deadline_;
  std::optional<std::chrono::steady_clock::time_point> ack_deadline_;
  std::mutex delivered_lock_;
  std::deque<RecordPtr> delivered_;
};
