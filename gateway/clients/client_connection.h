// The service's side of one client connection, as a state machine without sockets: bytes in,
// bytes out, data requests handed to the owner and replies taken back, and the timers that end
// a connection that stalls. Framing, part joining and the acknowledgement rules are the
// session code's; this class only drives them from the service's side.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/ack_state.h"
#include "session/message_reader.h"
#include "session/part_joiner.h"
#include "session/start_scrambler.h"

/// The close reason of a connection that was quiet too long: an ordinary end, not a fault.
inline constexpr std::string_view kIdleCloseReason = "idle";

/// A data command received from the client, whole (its parts joined).
struct DataRequest {
  std::uint16_t command = 0;
  std::vector<std::uint8_t> payload;
  /// The user whose logon this connection has already recorded (empty: none yet).
  std::u16string recorded_login;
  /// The client's address, without its port, for counting failed logons.
  std::string peer_address;
};

/// The answer to one DataRequest: `command` is the request's code, or SMS_ERROR.
struct DataReply {
  std::uint16_t command = 0;
  std::vector<std::uint8_t> payload;
  /// The user whose logon is now recorded for the connection.
  std::u16string recorded_login;
  /// How long the reply waits before it goes out: a failed logon's, so that guessing is slow.
  std::chrono::milliseconds hold_back{0};
};

/// Timers and bounds of one connection; tests shorten the timers.
struct ConnectionLimits {
  std::chrono::milliseconds start_timeout{30000};    // from accepting to a checked CMD_START
  std::chrono::milliseconds logon_timeout{60000};    // from CMD_START to a successful logon
  std::chrono::milliseconds receive_timeout{30000};  // the rest of a partly received packet
  std::chrono::milliseconds send_timeout{30000};     // a packet not written out
  std::chrono::milliseconds ack_timeout{30000};      // a sent packet not acknowledged
  std::chrono::milliseconds idle_timeout{15 * 60 * 1000};  // nothing at all happening
  std::size_t max_joined_payload = kDefaultMaxJoinedPayload;  // one request, parts joined
  std::size_t max_queued_requests = 8;  // received while an earlier one is being answered
  std::uint8_t scramble_constant = kStartScrambleConstant;
};

class ClientConnection {
 public:
  using Clock = std::chrono::steady_clock;

  /// A connection numbered `number`, accepted at `now`; its first output is CMD_CONNECTION_NO.
  ClientConnection(std::uint32_t number, const ConnectionLimits& limits, Clock::time_point now);

  /// Takes bytes received at `now`. Returns false when the connection must close (see
  /// CloseReason); it then takes nothing more.
  bool OnReceived(std::span<const std::uint8_t> bytes, Clock::time_point now);

  /// The bytes waiting to be written, in order; empty when there are none.
  std::span<const std::uint8_t> Output() const;

  /// Records that the first `count` bytes of Output() were written at `now`.
  void OnWritten(std::size_t count, Clock::time_point now);

  /// The next request to answer, once the one before it was answered; nothing otherwise.
  std::optional<DataRequest> TakeRequest();

  /// Queues the answer to the request last taken, split into parts as needed; it goes out
  /// once its hold-back has passed, and no further request is taken before.
  void OnReply(DataReply reply, Clock::time_point now);

  /// Checks the timers at `now`. Returns false when one has run out (the connection must
  /// close).
  bool OnTimer(Clock::time_point now);

  /// When OnTimer must next be called.
  Clock::time_point NextDeadline() const;

  /// Bytes of the client's requests this connection holds: a packet being read, parts being
  /// joined, requests waiting and the one being answered.
  std::size_t HeldBytes() const;

  /// Ends the connection because `reason` (for the log); it takes nothing more.
  void Refuse(std::string_view reason) { Fail(reason); }

  bool Established() const { return phase_ == Phase::kEstablished; }
  /// Whether a request has been answered with the logon of a user.
  bool LoggedOn() const { return !recorded_login_.empty(); }
  bool Closed() const { return phase_ == Phase::kClosed; }
  /// Why the connection ended (a short English text for the log); empty while open.
  std::string_view CloseReason() const { return close_reason_; }
  std::uint32_t Number() const { return number_; }

 private:
  enum class Phase { kAwaitingStart, kEstablished, kClosed };

  bool Fail(std::string_view reason);
  bool TakePacket(ReceivedPacket& received, Clock::time_point now);
  bool CheckStart(const ReceivedPacket& received);
  bool TakeEstablished(ReceivedPacket& received);
  bool QueueRequest(Packet&& message);
  void Pump(Clock::time_point now);
  void ReleaseHeldReply(Clock::time_point now);
  void Emit(const PacketHeader& header, std::span<const std::uint8_t> payload, Clock::time_point now);
  PacketHeader ReplyHeader(std::uint16_t command) const;

  std::uint32_t number_;
  ConnectionLimits limits_;
  Phase phase_ = Phase::kAwaitingStart;
  std::string close_reason_;
  MessageReader reader_;
  AckState acks_;
  std::vector<std::uint8_t> output_;
  std::size_t output_offset_ = 0;
  std::deque<DataRequest> requests_;   // received, not yet taken
  std::size_t queued_bytes_ = 0;       // payload bytes held in requests_
  bool answering_ = false;             // a taken request awaits its reply
  std::size_t answering_bytes_ = 0;    // payload bytes of that request
  std::u16string recorded_login_;
  std::deque<Packet> reply_parts_;     // parts not yet on the wire
  Clock::time_point last_activity_;
  std::optional<Clock::time_point> start_deadline_;
  std::optional<Clock::time_point> logon_deadline_;
  std::optional<Clock::time_point> reply_hold_;  // the reply waits until then
  std::optional<Clock::time_point> receive_deadline_;
  std::optional<Clock::time_point> send_deadline_;
  std::optional<Clock::time_point> ack_deadline_;
};
