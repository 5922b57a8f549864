// A stand-in for the gateway's client service on 127.0.0.1: it accepts one connection and
// lets a test play the service's side of the conversation packet by packet. Header-only so
// that every test program of the folder can use it without a library of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/unique_fd.h"
#include "session/connection_number.h"
#include "session/packet.h"
#include "session/packet_reader.h"
#include "session/part_splitter.h"
#include "session/session_commands.h"
#include "session/start_block.h"
#include "session/start_scrambler.h"

class TestService {
 public:
  static constexpr std::chrono::milliseconds kWait{5000};

  /// Listens on 127.0.0.1 at `port`, by default one the system picks.
  explicit TestService(std::uint16_t port = 0) : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // A fixed port may still be held by the last run's closed connections.
    const int on = 1;
    ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    listening_ = ::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_.Get(), 1) == 0;
    ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }

  /// Whether the service got its port (a fixed one may be taken).
  bool Listening() const { return listening_; }

  std::uint16_t Port() const { return port_; }

  /// Accepts the client's connection; false when none came within `wait`.
  bool Accept(std::chrono::milliseconds wait = kWait) {
    if (!Readable(listener_.Get(), wait)) return false;
    peer_.Reset(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer_.Valid()) return false;
    // Like the client, the stand-in writes small packets that must not wait for Nagle.
    const int on = 1;
    return ::setsockopt(peer_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
  }

  /// Closes the accepted connection.
  void CloseConnection() { peer_.Reset(); }

  /// Writes `bytes` as they are.
  bool SendRaw(std::span<const std::uint8_t> bytes) {
    return ::send(peer_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  /// Sends one packet (DataLength and Checksum filled in).
  bool SendPacket(const PacketHeader& header, std::span<const std::uint8_t> payload = {}) {
    std::vector<std::uint8_t> wire;
    return SUCCEEDED(EncodePacket(header, payload, wire)) && SendRaw(wire);
  }

  /// Sends `payload` in parts of at most 8191 bytes; only the first part carries the
  /// acknowledgement of `header`. The client acknowledges each part with a bare CMD_ACK, which this
  /// reads and checks before sending the next.
  bool SendInParts(const PacketHeader& header, std::span<const std::uint8_t> payload) {
    std::vector<Packet> parts;
    if (FAILED(SplitPayload(header, payload, parts))) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) {
        parts[i].header.AckClass = 0;
        parts[i].header.AckCommand = 0;
      }
      Packet ack;
      if (!SendPacket(parts[i].header, parts[i].payload) || !ReadPacket(ack)) return false;
      if (ack.header.Command != CMD_ACK || ack.header.AckCommand != header.Command) return false;
    }
    return true;
  }

  /// Reads one whole, checked packet; false on a time-out, a close or a damaged packet.
  /// Reads the next data packet, skipping bare acknowledgements.
  bool ReadData(Packet& packet) {
    while (ReadPacket(packet)) {
      if (packet.header.CommandClass == CLASS_DATA) return true;
    }
    return false;
  }

  bool ReadPacket(Packet& packet, std::chrono::milliseconds wait = kWait) {
    PacketReader reader;
    std::vector<std::uint8_t> buffer(kPacketHeaderSize + kMaxPartLength);
    for (;;) {
      if (!Readable(peer_.Get(), wait)) return false;
      const ssize_t got = ::recv(peer_.Get(), buffer.data(), reader.BytesMissing(), 0);
      if (got <= 0) return false;
      std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(got));
      const ReadStatus status = reader.Read(bytes, packet);
      if (status != ReadStatus::kNeedMore) return status == ReadStatus::kPacket;
    }
  }

  /// Whether the connection is closed within `wait`: by the client (anything it still sends
  /// is skipped), or already by this service.
  bool PeerClosed(std::chrono::milliseconds wait = kWait) {
    if (!peer_.Valid()) return true;
    std::uint8_t byte = 0;
    while (Readable(peer_.Get(), wait)) {
      if (::recv(peer_.Get(), &byte, 1, 0) <= 0) return true;
    }
    return false;
  }

  /// Sends CMD_CONNECTION_NO with `number` and kernel version `major`.`minor`.
  bool SendConnectionNo(std::uint32_t number, std::uint8_t major = kProtocolVersionMajor,
                        std::uint8_t minor = kProtocolVersionMinor) {
    return SendPacket(KernelHeader(CMD_CONNECTION_NO), EncodeConnectionNo({number, major, minor}));
  }

  /// Reads the client's CMD_START and its start block, checked against its scrambled copy.
  bool ReadStart(StartBlock& block) {
    Packet packet;
    return ReadPacket(packet) && packet.header.CommandClass == CLASS_KERNEL &&
           packet.header.Command == CMD_START &&
           SUCCEEDED(ReadStartPayload(packet.payload, kStartScrambleConstant, block));
  }

  /// The service's half of the connection procedure: accept, hand out `number`, read the
  /// start block into `block` and acknowledge it.
  bool Handshake(StartBlock& block, std::uint32_t number = 77) {
    return Accept() && SendConnectionNo(number) && ReadStart(block) &&
           SendPacket(AckHeader(CLASS_KERNEL, CMD_START));
  }

  /// A kernel packet header with `command`.
  static PacketHeader KernelHeader(std::uint16_t command) {
    PacketHeader header;
    header.CommandClass = CLASS_KERNEL;
    header.Command = command;
    return header;
  }

  /// A bare CMD_ACK naming `command_class`/`command`.
  static PacketHeader AckHeader(std::uint8_t command_class, std::uint16_t command) {
    PacketHeader header = KernelHeader(CMD_ACK);
    header.AckClass = command_class;
    header.AckCommand = command;
    return header;
  }

  /// A data reply from the service's data thread, acknowledging `acked` (0: nothing).
  static PacketHeader DataHeader(std::uint16_t command, std::uint16_t acked = 0) {
    PacketHeader header;
    header.ThreadID = kDataThreadID;
    header.CommandClass = CLASS_DATA;
    header.Command = command;
    header.AckClass = acked != 0 ? CLASS_DATA : 0;
    header.AckCommand = acked;
    return header;
  }

 private:
  static bool Readable(int fd, std::chrono::milliseconds wait) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(wait.count())) == 1;
  }

  UniqueFd listener_;
  UniqueFd peer_;
  std::uint16_t port_ = 0;
  bool listening_ = false;
};
