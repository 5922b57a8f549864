// A client for the client access service's tests, on a real socket to 127.0.0.1: it plays the
// connection procedure and the acknowledgement rules packet by packet with the session code,
// and can as well misbehave on purpose.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/systemtime.h"
#include "session/ack_state.h"
#include "session/connection_number.h"
#include "session/data_command.h"
#include "session/packet.h"
#include "session/packet_reader.h"
#include "session/part_joiner.h"
#include "session/part_splitter.h"
#include "session/session_commands.h"
#include "session/start_block.h"
#include "session/start_scrambler.h"

class TestClient {
 public:
  static constexpr std::chrono::milliseconds kWait{5000};

  /// Connects to the service on 127.0.0.1 at `port`, from `source` (a loopback address such
  /// as "127.0.0.2", so that one machine can play several peers) or from 127.0.0.1.
  explicit TestClient(std::uint16_t port, const char* source = nullptr)
      : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (source != nullptr) {
      // The port is left to connect(), as for any client: a port taken at bind() comes from
      // the range the tests' free-port picker draws from, and could be the one a gateway is
      // about to listen on.
      const int on = 1;
      address.sin_port = 0;
      if (::inet_pton(AF_INET, source, &address.sin_addr) != 1 ||
          ::setsockopt(socket_.Get(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on) != 0 ||
          ::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return;
    }
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int on = 1;
    ::setsockopt(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }

  bool Connected() const { return connected_; }

  bool SendRaw(std::span<const std::uint8_t> bytes) {
    return ::send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  bool SendPacket(const PacketHeader& header, std::span<const std::uint8_t> payload = {}) {
    std::vector<std::uint8_t> wire;
    return SUCCEEDED(EncodePacket(header, payload, wire)) && SendRaw(wire);
  }

  /// Reads one whole, checked packet; false on a time-out, a close or a damaged packet.
  bool ReadPacket(Packet& packet, std::chrono::milliseconds wait = kWait) {
    PacketReader reader;
    std::vector<std::uint8_t> buffer(kPacketHeaderSize + kMaxPartLength);
    for (;;) {
      if (!Readable(wait)) return false;
      const ssize_t got = ::recv(socket_.Get(), buffer.data(), reader.BytesMissing(), 0);
      if (got <= 0) return false;
      std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(got));
      const ReadStatus status = reader.Read(bytes, packet);
      if (status != ReadStatus::kNeedMore) return status == ReadStatus::kPacket;
    }
  }

  /// Reads CMD_CONNECTION_NO into `number`.
  bool ReadConnectionNo(std::uint32_t& number) {
    Packet packet;
    ConnectionNoPayload value;
    if (!ReadPacket(packet) || packet.header.Command != CMD_CONNECTION_NO ||
        FAILED(DecodeConnectionNo(packet.payload, value)) || value.KernelMajor != kProtocolVersionMajor ||
        value.KernelMinor != kProtocolVersionMinor)
      return false;
    number = value.ConnectionNumber;
    return true;
  }

  /// The CMD_START payload of connection `number`, as the command-line sender builds it.
  static std::vector<std::uint8_t> StartPayload(std::uint32_t number) {
    StartBlock block;
    block.ConnectionNumber = number;
    block.AppName = u"TelvanePush";
    block.ClientName = u"User";
    block.ClientTag = u"CNCK";
    block.StartTime = GetLocalTime();
    return BuildStartPayload(block, kStartScrambleConstant);
  }

  static PacketHeader KernelHeader(std::uint16_t command) {
    PacketHeader header;
    header.CommandClass = CLASS_KERNEL;
    header.Command = command;
    return header;
  }

  /// The connection procedure: the number, the start block, the 1/1 acknowledgement.
  bool Handshake(std::uint32_t* number_out = nullptr) {
    std::uint32_t number = 0;
    Packet ack;
    if (!ReadConnectionNo(number) || !SendPacket(KernelHeader(CMD_START), StartPayload(number)) ||
        !ReadPacket(ack))
      return false;
    if (number_out != nullptr) *number_out = number;
    return IsAck(ack.header) && ack.header.AckClass == CLASS_KERNEL && ack.header.AckCommand == CMD_START;
  }

  /// Sends data command `command` with `payload` under the acknowledgement rules, in parts when
  /// it is long (waiting for each part's acknowledgement before the next).
  bool SendRequest(std::uint16_t command, std::span<const std::uint8_t> payload) {
    return SendParts(command, payload, kMaxPartsPerMessage);
  }

  /// Sends only the first `count` parts of what SendRequest would send, as a client that
  /// stops halfway through a long request.
  bool SendParts(std::uint16_t command, std::span<const std::uint8_t> payload, std::size_t count) {
    std::vector<Packet> parts;
    if (FAILED(SplitPayload(DataCommandHeader(command), payload, parts))) return false;
    for (std::size_t i = 0; i < parts.size() && i < count; ++i) {
      if (acks_.Awaited() && !AwaitAck()) return false;
      acks_.StampOutgoing(parts[i].header);
      if (!SendPacket(parts[i].header, parts[i].payload)) return false;
    }
    return true;
  }

  /// Sends data command `command` for `user` with `document` as its list.
  bool SendRequest(std::uint16_t command, std::u16string_view document, const SessionCredentials& user) {
    std::vector<std::uint8_t> payload;
    return SUCCEEDED(BuildRequestPayload(document, user, payload)) && SendRequest(command, payload);
  }

  /// Reads until a whole data reply arrives, acknowledging every packet at once with a bare
  /// CMD_ACK. `parts` (when given) gets the number of packets the reply came in.
  bool ReadReply(Packet& reply, int* parts = nullptr) {
    PartJoiner joiner;
    int count = 0;
    Packet packet;
    while (ReadPacket(packet)) {
      if (!acks_.OnReceived(packet.header)) return false;
      if (IsAck(packet.header)) continue;
      if (!SendPacket(acks_.TakeBareAck())) return false;
      if (packet.header.CommandClass != CLASS_DATA) continue;
      ++count;
      if (joiner.Add(std::move(packet), reply).status == JoinStatus::kComplete) {
        if (parts != nullptr) *parts = count;
        return true;
      }
    }
    return false;
  }

  /// Sends a request and reads its reply.
  bool Ask(std::uint16_t command, std::u16string_view document, const SessionCredentials& user, Packet& reply) {
    return SendRequest(command, document, user) && ReadReply(reply);
  }

  /// Whether the service closes the connection within `wait` (anything it still sends is skipped).
  bool ClosedByPeer(std::chrono::milliseconds wait = kWait) {
    std::uint8_t byte = 0;
    while (Readable(wait)) {
      if (::recv(socket_.Get(), &byte, 1, 0) <= 0) return true;
    }
    return false;
  }

  void Close() { socket_.Reset(); }

 private:
  bool AwaitAck() {
    Packet packet;
    while (acks_.Awaited()) {
      if (!ReadPacket(packet) || !acks_.OnReceived(packet.header)) return false;
    }
    return true;
  }

  bool Readable(std::chrono::milliseconds wait) {
    pollfd entry{socket_.Get(), POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(wait.count())) == 1;
  }

  UniqueFd socket_;
  bool connected_ = false;
  AckState acks_;
};
