// Splitting a long payload into packets of at most 8191 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/hresult.h"
#include "session/packet.h"

/// The most parts one message can have: PartsLeft is a 16-bit count.
inline constexpr std::size_t kMaxPartsPerMessage = std::size_t{UINT16_MAX} + 1;

/// Splits `payload` into k = ceil(size / 8191) packets (one for an empty payload), each a
/// copy of `header` with PartsLeft k-1 down to 0 and DataLength 8191 for all but the last.
/// Returns S_OK with `parts` replaced, or E_INVALIDARG (`parts` untouched) when the payload
/// needs more than kMaxPartsPerMessage parts.
HRESULT SplitPayload(const PacketHeader& header, std::span<const std::uint8_t> payload,
                     std::vector<Packet>& parts);
