// One misbehaving connection to the client access service, on a non-blocking socket, so that
// one thread can drive a crowd of them: it plays the connection procedure honestly and then
// sits idle before logging on, trickles a packet it never finishes, or keeps guessing a
// password.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"
#include "session/ack_state.h"
#include "session/connection_number.h"
#include "session/data_command.h"
#include "session/packet.h"
#include "session/packet_reader.h"
#include "session/part_joiner.h"
#include "session/session_commands.h"
#include "testsupport/client_test_peer.h"

namespace gateway_bench {

enum class HostileKind {
  kIdleBeforeLogon,    // connects, introduces itself, then sends nothing
  kSlowPartialPacket,  // a data packet's header, then its payload one byte per interval
  kWrongPassword,      // SMS_SEND requests with a wrong password, one after another's reply
};

/// What every hostile peer sends, made once for the whole crowd.
struct HostileScript {
  /// Throws std::invalid_argument when the guessing request does not fit one packet.
  HostileScript(std::u16string_view document, const SessionCredentials& wrong_logon,
                std::chrono::milliseconds interval)
      : trickle_interval(interval) {
    if (FAILED(BuildRequestPayload(document, wrong_logon, guess_payload)) || guess_payload.size() > kMaxPartLength)
      throw std::invalid_argument("the wrong-password request does not fit one packet");
    // A full-size part: at one byte per interval it is never finished while anything is measured.
    const std::vector<std::uint8_t> filler(kMaxPartLength, 'x');
    if (FAILED(EncodePacket(DataCommandHeader(SMS_SEND), filler, trickled_packet)))
      throw std::invalid_argument("the trickled packet cannot be encoded");
  }

  std::vector<std::uint8_t> guess_payload;
  std::vector<std::uint8_t> trickled_packet;
  std::chrono::milliseconds trickle_interval;
};

/// What the crowd's peers did, read by the benchmark while they run.
struct HostileTally {
  std::atomic<long> opened{0};         // connections made, the first ones included
  std::atomic<long> ended{0};          // connections closed by the service or broken
  std::atomic<long> guess_replies{0};  // replies read to wrong-password requests
  std::atomic<long> trickled_bytes{0};
};

class HostilePeer {
 public:
  using Clock = std::chrono::steady_clock;

  HostilePeer(HostileKind kind, std::string source, const HostileScript& script, HostileTally& tally)
      : kind_(kind), source_(std::move(source)), script_(&script), tally_(&tally) {}

  /// Connects anew from the peer's source address to the service at 127.0.0.1:`port`;
  /// false when not even the attempt could be made. The outcome shows as readiness.
  bool Open(std::uint16_t port) {
    StartOver();
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in from{};
    from.sin_family = AF_INET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (!socket.Valid() || ::inet_pton(AF_INET, source_.c_str(), &from.sin_addr) != 1 ||
        ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        (::connect(socket.Get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS))
      return false;
    const int on = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    socket_ = std::move(socket);
    ++tally_->opened;
    return true;
  }

  void Close() { socket_.Reset(); }
  bool IsOpen() const { return socket_.Valid(); }
  int Descriptor() const { return socket_.Get(); }
  /// Whether the connection procedure is over and the peer misbehaves.
  bool Started() const { return phase_ == Phase::kStarted; }

  /// Takes in what arrived; false when the connection is over (the caller closes it).
  bool OnReadable() {
    std::uint8_t buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(socket_.Get(), buffer, sizeof buffer, 0);
      if (got == 0) return false;
      if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      std::span<const std::uint8_t> bytes(buffer, static_cast<std::size_t>(got));
      while (!bytes.empty()) {
        Packet packet;
        const ReadStatus status = reader_.Read(bytes, packet);
        if (status == ReadStatus::kFailed) return false;
        if (status == ReadStatus::kPacket && !OnPacket(std::move(packet))) return false;
      }
    }
  }

  /// When the next byte of a trickled packet is due; never for the other kinds.
  Clock::time_point NextDue() const { return next_due_; }

  /// Sends the trickled byte that is due at `now`; false when the connection is over.
  bool OnDue(Clock::time_point now) {
    if (trickled_ + 1 >= script_->trickled_packet.size()) {
      next_due_ = Clock::time_point::max();  // the last byte is never sent
      return true;
    }
    next_due_ = now + script_->trickle_interval;
    ++tally_->trickled_bytes;
    return Send(std::span(script_->trickled_packet).subspan(trickled_++, 1));
  }

 private:
  enum class Phase { kAwaitNumber, kAwaitStartAck, kStarted };

  void StartOver() {
    socket_.Reset();
    phase_ = Phase::kAwaitNumber;
    reader_ = PacketReader();
    acks_ = AckState();
    joiner_ = PartJoiner();
    awaiting_reply_ = false;
    trickled_ = 0;
    next_due_ = Clock::time_point::max();
  }

  bool OnPacket(Packet packet) {
    switch (phase_) {
      case Phase::kAwaitNumber: {
        ConnectionNoPayload number;
        if (packet.header.Command != CMD_CONNECTION_NO || FAILED(DecodeConnectionNo(packet.payload, number)))
          return false;
        phase_ = Phase::kAwaitStartAck;
        return Send(TestClient::KernelHeader(CMD_START), TestClient::StartPayload(number.ConnectionNumber));
      }
      case Phase::kAwaitStartAck:
        if (!IsAck(packet.header) || packet.header.AckCommand != CMD_START) return false;
        phase_ = Phase::kStarted;
        return Misbehave();
      case Phase::kStarted:
        return kind_ != HostileKind::kWrongPassword || OnGuessReplyPacket(std::move(packet));
    }
    return false;
  }

  bool Misbehave() {
    switch (kind_) {
      case HostileKind::kIdleBeforeLogon:
        return true;
      case HostileKind::kSlowPartialPacket:
        trickled_ = kPacketHeaderSize;
        next_due_ = Clock::now() + script_->trickle_interval;
        return Send(std::span(script_->trickled_packet).first(kPacketHeaderSize));
      case HostileKind::kWrongPassword:
        return SendGuess();
    }
    return false;
  }

  bool SendGuess() {
    PacketHeader header = DataCommandHeader(SMS_SEND);
    acks_.StampOutgoing(header);
    awaiting_reply_ = true;
    return Send(header, script_->guess_payload);
  }

  // Acknowledges every packet as the real clients do; the next guess goes once the reply is
  // whole and the guess before it acknowledged.
  bool OnGuessReplyPacket(Packet packet) {
    if (!acks_.OnReceived(packet.header)) return false;
    if (!IsAck(packet.header)) {
      if (!Send(acks_.TakeBareAck())) return false;
      if (packet.header.CommandClass == CLASS_DATA) {
        Packet reply;
        const JoinStatus joined = joiner_.Add(std::move(packet), reply).status;
        if (joined == JoinStatus::kTooLarge) return false;
        if (joined == JoinStatus::kComplete) {
          awaiting_reply_ = false;
          ++tally_->guess_replies;
        }
      }
    }
    return awaiting_reply_ || acks_.Awaited() || SendGuess();
  }

  bool Send(const PacketHeader& header, std::span<const std::uint8_t> payload = {}) {
    std::vector<std::uint8_t> wire;
    return SUCCEEDED(EncodePacket(header, payload, wire)) && Send(wire);
  }

  // A few hundred bytes into an empty socket buffer: anything short of all of them means the
  // service stopped reading, and the connection is given up.
  bool Send(std::span<const std::uint8_t> bytes) {
    return ::send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  HostileKind kind_;
  std::string source_;
  const HostileScript* script_;
  HostileTally* tally_;
  UniqueFd socket_;
  Phase phase_ = Phase::kAwaitNumber;
  PacketReader reader_;
  AckState acks_;
  PartJoiner joiner_;
  bool awaiting_reply_ = false;
  std::size_t trickled_ = 0;
  Clock::time_point next_due_ = Clock::time_point::max();
};

}  // namespace gateway_bench
