/*
 * Cuts a payload into header copies of at most 8191 bytes each, with PartsLeft counting down to 0
 * as PartJoiner expects.
 */
#include "session/part_splitter.h"

#include <algorithm>

#include "core/component_guard.h"

HRESULT SplitPayload(const PacketHeader& header, std::span<const std::uint8_t> payload,
                     std::vector<Packet>& parts) {
  // An empty payload still gets one part; 20000 bytes give (20000 + 8190) / 8191 = 3 parts of
  // 8191, 8191 and 3618.
  const std::size_t count =
      std::max<std::size_t>(1, (payload.size() + kMaxPartLength - 1) / kMaxPartLength);
  if (count > kMaxPartsPerMessage) return E_INVALIDARG;
  return Guarded([&] {
    std::vector<Packet> result(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t offset = i * kMaxPartLength;
      const auto piece = payload.subspan(offset, std::min(kMaxPartLength, payload.size() - offset));
      Packet& part = result[i];
      part.header = header;
      // count is at most 65536 here, so count - 1 - i fits 16 bits.
      part.header.PartsLeft = static_cast<std::uint16_t>(count - 1 - i);
      part.header.DataLength = static_cast<std::uint32_t>(piece.size());
      part.payload.assign(piece.begin(), piece.end());
    }
    parts = std::move(result);
    return S_OK;
  });
}
