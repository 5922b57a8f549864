// Requests sent with a transaction number, kept until their final CMD_REPLY arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "session/packet.h"

class TrackedRequests {
 public:
  /// Numbers handed out start after `last_number` (1 for a new connection, so the first is
  /// 2) and return to 2 after 0xFFFFFFFF.
  explicit TrackedRequests(std::uint32_t last_number = 1) : last_number_(last_number) {}

  /// Gives `request` the next transaction number in its TransactionNO, keeps a copy and
  /// returns the number.
  std::uint32_t Track(Packet& request);

  /// For a received CMD_REPLY: the kept request whose number its TransactionNO names, or
  /// none when no kept request has that number. The request is dropped once the reply's
  /// FinalReply is 1.
  std::optional<Packet> Match(const PacketHeader& reply);

  /// How many requests are kept.
  std::size_t Count() const { return kept_.size(); }

 private:
  std::uint32_t last_number_;
  std::map<std::uint32_t, Packet> kept_;
};
