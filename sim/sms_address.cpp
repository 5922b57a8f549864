/*
 * Converts phone numbers to and from the swapped semi-octet form used in PDUs. DigitsOf checks the
 * text, TypeOf picks the type octet from a leading '+', and the two encoders differ only in what
 * their length octet counts.
 */
#include "sim/sms_address.h"

namespace {

constexpr std::size_t kMaxDigits = 20;
constexpr std::uint8_t kFillDigit = 0x0F;

// The digits of `phone` after an optional '+', or nothing when another character is there.
std::optional<std::string_view> DigitsOf(std::string_view phone) {
  // Only one leading '+' is removed; an empty number or a lone '+' passes with no digits.
  if (phone.starts_with('+')) phone.remove_prefix(1);
  if (phone.size() > kMaxDigits) return std::nullopt;
  for (char c : phone)
    if (c < '0' || c > '9') return std::nullopt;
  return phone;
}

// "12345" gives 0x21 0x43 0xF5: digits are paired low nibble first, and an odd last digit is
// paired with the fill nibble.
void AppendSwappedDigits(std::string_view digits, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const unsigned low = static_cast<unsigned>(digits[i] - '0');
    const unsigned high = i + 1 < digits.size() ? static_cast<unsigned>(digits[i + 1] - '0') : kFillDigit;
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
}

std::uint8_t TypeOf(std::string_view phone) {
  return phone.starts_with('+') ? kInternationalType : kUnknownType;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodePartyAddress(std::string_view phone) {
  const auto digits = DigitsOf(phone);
  if (!digits) return std::nullopt;
  // The length octet is the digit count, 5 for "+12345", not the octet count.
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(digits->size()), TypeOf(phone)};
  AppendSwappedDigits(*digits, out);
  return out;
}

std::optional<std::vector<std::uint8_t>> EncodeServiceCentreAddress(std::string_view phone) {
  const auto digits = DigitsOf(phone);
  if (!digits) return std::nullopt;
  // A lone '+' also ends here as the single octet 00.
  if (digits->empty()) return std::vector<std::uint8_t>{0};
  // Here the length counts octets: "+12345" gives 1 + 3 = 4, so the whole part is 5 octets.
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(1 + (digits->size() + 1) / 2),
                                TypeOf(phone)};
  AppendSwappedDigits(*digits, out);
  return out;
}

std::string DecodeAddressDigits(std::uint8_t type, std::span<const std::uint8_t> octets,
                                std::size_t digits) {
  static constexpr char kSemiOctets[] = "0123456789*#abc";
  std::string number = type == kInternationalType ? "+" : "";
  // Reading stops at the fill nibble or when the octets run out, so a too-large `digits` never
  // reads past the span. Since 15 is the fill, kSemiOctets is indexed at most up to 'c'.
  for (std::size_t i = 0; i < digits && i / 2 < octets.size(); ++i) {
    const unsigned semi = i % 2 == 0 ? octets[i / 2] & 0x0F : octets[i / 2] >> 4;
    if (semi == kFillDigit) break;
    number.push_back(kSemiOctets[semi]);
  }
  return number;
}
