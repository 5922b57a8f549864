/*
 * Encodes the destination address of an outgoing PDU and decodes the service-centre and party
 * addresses of received ones. Writing splits a leading '+' off the number's first
 * kMaxPhoneCharacters characters to pick the type. DestinationAddressOctets uses the same split,
 * so the buffer a caller sizes from it matches what is written. Reading takes a length octet,
 * whose meaning differs by address kind, then reads the type octet and the swapped semi-octet
 * digits.
 */
#include "core/pdu_address.h"

#include <cstdint>

#include "core/phone_number.h"

namespace {

constexpr std::uint8_t kInternational = 0x91;
constexpr std::uint8_t kUnknownNumbering = 0x81;
constexpr std::uint8_t kFillerNibble = 0x0F;
constexpr char kFillerDigit = 'F';
constexpr char16_t kPlus = u'+';
constexpr char kNonAscii = '?';
constexpr char16_t kNibbleDigits[] = u"0123456789ABCDEF";

struct Destination {
  std::u16string_view digits;
  std::uint8_t type;
};

Destination SplitDestination(std::u16string_view phone) {
  // Characters past kMaxPhoneCharacters are dropped here, so sizing and writing both ignore them.
  std::u16string_view used = phone.substr(0, kMaxPhoneCharacters);
  if (!used.empty() && used.front() == kPlus) return {used.substr(1), kInternational};
  return {used, kUnknownNumbering};
}

char AsPduCharacter(char16_t c) { return c < 0x80 ? static_cast<char>(c) : kNonAscii; }

/// Appends the semi-octet digits of `octets` digit octets, low nibble first, skipping 'F'.
bool ReadDigits(PduHexReader& reader, std::size_t octets, std::u16string& out) {
  for (std::size_t i = 0; i < octets; ++i) {
    std::uint8_t octet = 0;
    if (!reader.Read(octet)) return false;
    const std::uint8_t nibbles[] = {static_cast<std::uint8_t>(octet & 0x0F),
                                    static_cast<std::uint8_t>(octet >> 4)};
    for (const std::uint8_t nibble : nibbles)
      if (nibble != kFillerNibble) out.push_back(kNibbleDigits[nibble]);
  }
  return true;
}

/// Reads the type octet and `octets` digit octets; a leading '+' for type 0x91.
bool ReadTypedDigits(PduHexReader& reader, std::size_t octets, std::u16string& out) {
  std::uint8_t type = 0;
  if (!reader.Read(type)) return false;
  out.clear();
  if (type == kInternational) out.push_back(kPlus);
  return ReadDigits(reader, octets, out);
}

}  // namespace

std::size_t DestinationAddressOctets(std::u16string_view phone) {
  if (phone.empty()) return 1;
  // Length and type octets plus one octet per digit pair: "+4412345" keeps 7 digits, giving 2 + 4
  // = 6 octets.
  return 2 + (SplitDestination(phone).digits.size() + 1) / 2;
}

void WriteDestinationAddress(PduHexWriter& writer, std::u16string_view phone) {
  if (phone.empty()) {
    writer.Octet(0);
    return;
  }
  const Destination destination = SplitDestination(phone);
  const std::u16string_view digits = destination.digits;
  writer.Octet(static_cast<std::uint8_t>(digits.size()));
  writer.Octet(destination.type);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const char first = AsPduCharacter(digits[i]);
    const char second = i + 1 < digits.size() ? AsPduCharacter(digits[i + 1]) : kFillerDigit;
    // Passing the second digit first swaps each pair, so digits 4412345 go out as 44 21 43 F5.
    writer.Characters(second, first);
  }
}

bool ReadServiceCentreAddress(PduHexReader& reader, std::u16string& out) {
  std::uint8_t length = 0;
  if (!reader.Read(length)) return false;
  if (length == 0) return true;
  // The length counts the type octet as well, so one fewer octet holds digits.
  return ReadTypedDigits(reader, length - 1u, out);
}

bool ReadPartyAddress(PduHexReader& reader, std::u16string& out) {
  std::uint8_t digits = 0;
  if (!reader.Read(digits)) return false;
  // This length counts digits, not octets: 11 digits take 6 octets, and ReadDigits skips the
  // filler nibble.
  return ReadTypedDigits(reader, (digits + 1u) / 2, out);
}
