/*
 * Builds one packet's wire bytes: the header with its length and checksum filled from the payload,
 * then the payload.
 */
#include "session/packet.h"

#include <algorithm>

#include "core/component_guard.h"

HRESULT EncodePacket(PacketHeader header, std::span<const std::uint8_t> payload,
                     std::vector<std::uint8_t>& out) {
  if (payload.size() > kMaxPartLength) return E_INVALIDARG;
  return Guarded([&] {
    std::vector<std::uint8_t> bytes(kPacketHeaderSize + payload.size());
    const HeaderBytes head(bytes.data(), kPacketHeaderSize);
    header.DataLength = static_cast<std::uint32_t>(payload.size());
    // Written twice: first so the checksum sums the real header bytes, then to store that checksum
    // in bytes 0 to 3, which the sum skips.
    EncodeHeader(header, head);
    header.Checksum = PacketChecksum(head, payload);
    EncodeHeader(header, head);
    std::ranges::copy(payload, bytes.begin() + kPacketHeaderSize);
    out = std::move(bytes);
    return S_OK;
  });
}
