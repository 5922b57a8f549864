// The hexadecimal octet text of PDUs: a reader that never reads past its text, and a
// writer into a buffer sized in advance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pdu_hex_detail {
inline constexpr std::uint8_t kNotHex = 0xFF;
inline constexpr char kUpperDigits[] = "0123456789ABCDEF";

constexpr std::array<std::uint8_t, 256> MakeDigitValues() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotHex);
  for (std::uint8_t d = 0; d < 10; ++d) values['0' + d] = d;
  for (std::uint8_t d = 0; d < 6; ++d) {
    values['A' + d] = static_cast<std::uint8_t>(10 + d);
    values['a' + d] = static_cast<std::uint8_t>(10 + d);
  }
  return values;
}

// The value of each hexadecimal digit character, kNotHex for every other character.
inline constexpr std::array<std::uint8_t, 256> kDigitValue = MakeDigitValues();
}  // namespace pdu_hex_detail

/// Reads octets, two hexadecimal digits each (upper or lower case), from the start of a
/// text. A read that would run past the end or meets a character that is not a hexadecimal
/// digit fails; what follows the last octet read is never looked at.
class PduHexReader {
 public:
  explicit PduHexReader(std::string_view text) : text_(text) {}

  /// Reads the next octet into `octet`. False, with nothing consumed, when no whole octet
  /// is left or its digits are not hexadecimal.
  bool Read(std::uint8_t& octet) {
    using pdu_hex_detail::kDigitValue;
    if (text_.size() - position_ < 2) return false;
    const std::uint8_t high = kDigitValue[static_cast<unsigned char>(text_[position_])];
    const std::uint8_t low = kDigitValue[static_cast<unsigned char>(text_[position_ + 1])];
    if ((high | low) == pdu_hex_detail::kNotHex) return false;
    octet = static_cast<std::uint8_t>(high << 4 | low);
    position_ += 2;
    return true;
  }

  /// Reads out.size() octets. False when any is missing or malformed.
  bool Read(std::span<std::uint8_t> out);

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

/// Writes octets as two upper-case hexadecimal digits each into a buffer that the caller
/// has sized (two characters per octet); writing past its end is a programming error.
class PduHexWriter {
 public:
  explicit PduHexWriter(std::span<char> out) : out_(out) {}

  /// Writes `octet` as two digits.
  void Octet(std::uint8_t octet) {
    Characters(pdu_hex_detail::kUpperDigits[octet >> 4],
               pdu_hex_detail::kUpperDigits[octet & 0x0F]);
  }

  /// Writes two characters as they are (address digits go out this way).
  void Characters(char first, char second) {
    out_[position_] = first;
    out_[position_ + 1] = second;
    position_ += 2;
  }

  /// Characters written so far.
  std::size_t Written() const { return position_; }

 private:
  std::span<char> out_;
  std::size_t position_ = 0;
};

/// The sum modulo 256 of the octets of hexadecimal `text`, a character that is not a
/// hexadecimal digit counting as 0 and an odd last character as the high digit.
std::uint8_t HexOctetSum(std::string_view text);
