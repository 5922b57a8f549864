/*
 * Reads spans of octets and sums the octets of hexadecimal text.
 */
#include "core/pdu_hex.h"

bool PduHexReader::Read(std::span<std::uint8_t> out) {
  for (std::uint8_t& octet : out)
    if (!Read(octet)) return false;
  return true;
}

std::uint8_t HexOctetSum(std::string_view text) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t digit = pdu_hex_detail::kDigitValue[static_cast<unsigned char>(text[i])];
    const unsigned value = digit == pdu_hex_detail::kNotHex ? 0 : digit;
    // Even positions are high digits: "0A1" sums 0x0A + 0x10 = 26.
    sum += i % 2 == 0 ? value << 4 : value;
  }
  return static_cast<std::uint8_t>(sum);
}
