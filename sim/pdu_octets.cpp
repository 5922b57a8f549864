/*
 * Converts between hex text and octets, and reads and writes the bit layout of GSM 7-bit user
 * data. OctetCursor hands out octets to the PDU reader and records an overrun in its state instead
 * of throwing. UnpackSeptets and SeptetPacker both number bits from the least significant bit of
 * each octet.
 */
#include "sim/pdu_octets.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> OctetsFromHex(std::string_view text) {
  // Odd lengths are rejected here, so text[i + 1] below is always in range.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> octets;
  octets.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    octets.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return octets;
}

std::string HexFromOctets(std::span<const std::uint8_t> octets) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(octets.size() * 2);
  for (std::uint8_t octet : octets) {
    text.push_back(kDigits[octet >> 4]);
    text.push_back(kDigits[octet & 0x0F]);
  }
  return text;
}

std::uint8_t OctetCursor::Next() {
  const auto one = Take(1);
  return one.empty() ? 0 : one[0];
}

std::span<const std::uint8_t> OctetCursor::Take(std::size_t count) {
  // Comparing the remainder with count avoids overflowing position_ + count. Once the cursor has
  // failed, it stays failed.
  if (!ok_ || octets_.size() - position_ < count) {
    ok_ = false;
    return {};
  }
  const auto taken = octets_.subspan(position_, count);
  position_ += count;
  return taken;
}

std::vector<std::uint8_t> UnpackSeptets(std::span<const std::uint8_t> octets, std::size_t count) {
  std::vector<std::uint8_t> septets;
  septets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Septet i starts at bit 7i. For i = 1 this gives index 0 and shift 7, so one bit comes from
    // octet 0 and six from octet 1. With a shift of 0 or 1, all seven bits lie in one octet.
    const std::size_t bit = i * 7;
    const std::size_t index = bit / 8;
    const unsigned shift = bit % 8;
    if (index >= octets.size()) break;
    unsigned value = octets[index] >> shift;
    if (shift > 1 && index + 1 < octets.size()) value |= unsigned{octets[index + 1]} << (8 - shift);
    septets.push_back(static_cast<std::uint8_t>(value & 0x7F));
  }
  return septets;
}

void SeptetPacker::AlignToSeptet() {
  // For a six-octet header, 48 bits leave a rest of 6, so one fill bit brings the total to 49
  // bits, which is seven septets.
  const std::size_t rest = bits_ % 7;
  if (rest != 0) PutBits(0, static_cast<unsigned>(7 - rest));
}

void SeptetPacker::PutBits(unsigned value, unsigned count) {
  for (unsigned i = 0; i < count; ++i, ++bits_) {
    if (bits_ % 8 == 0) octets_.push_back(0);
    if ((value >> i) & 1u) octets_.back() = static_cast<std::uint8_t>(octets_.back() | 1u << (bits_ % 8));
  }
}
