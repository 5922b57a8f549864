// A whole packet (header and payload) and its wire form.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/hresult.h"
#include "session/packet_header.h"

struct Packet {
  PacketHeader header;
  std::vector<std::uint8_t> payload;
};

/// The wire bytes of one packet: `header` with DataLength set to the payload's size and
/// Checksum computed, followed by `payload`. Returns S_OK, or E_INVALIDARG (and `out`
/// untouched) when the payload is longer than one packet carries.
HRESULT EncodePacket(PacketHeader header, std::span<const std::uint8_t> payload,
                     std::vector<std::uint8_t>& out);
