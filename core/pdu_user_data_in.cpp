// Parsing side of the user data.
#include <algorithm>
#include <array>
#include <span>

#include "core/gsm_alphabet.h"
#include "core/pdu_user_data.h"
#include "platform/codepage.h"

namespace {

// A header of up to 255 octets plus its length octet, or at most 255 octets of user data.
constexpr std::size_t kMaxUserDataOctets = 256;
constexpr std::size_t kMaxTextBytes = 255;
constexpr std::size_t kConcatenationFields = 3;  // reference (low octet), count, index

constexpr std::uint8_t kUcs2CyrillicHigh = 0x04;
constexpr std::uint8_t kUcs2CyrillicShift = 0x50;

enum class Alphabet { kGsm7, kEightBit, kUcs2, kReserved };

constexpr Alphabet kAlphabetOfCodingBits[] = {Alphabet::kGsm7, Alphabet::kEightBit,
                                              Alphabet::kUcs2, Alphabet::kReserved};

Alphabet AlphabetOf(std::uint8_t coding) { return kAlphabetOfCodingBits[(coding >> 2) & 0x03]; }

using UserDataBuffer = std::array<std::uint8_t, kMaxUserDataOctets>;
using TextBytes = std::array<char, kMaxTextBytes>;

/// Takes the last three octets of the header's first element, whatever its identifier, as
/// reference, count and index. An element shorter than three octets or running past the
/// header is no concatenation data.
void ApplyConcatenation(std::span<const std::uint8_t> header, CSMSMessage& message) {
  if (header.size() < 2) return;
  const std::size_t length = header[1];
  if (length < kConcatenationFields || 2 + length > header.size()) return;
  const std::span<const std::uint8_t> fields = header.subspan(2 + length - kConcatenationFields);
  message.group_id = fields[0];
  message.group_count = fields[1];
  message.group_index = fields[2];
}

/// Reads the septets after a header of `header_octets` octets (fill bits skipped); an
/// escape becomes a space and lets the next septet through unmapped.
std::size_t DecodeGsm7(std::span<const std::uint8_t> octets, std::size_t septets,
                       std::size_t header_octets, TextBytes& text) {
  const std::size_t header_septets = (8 * header_octets + 6) / 7;
  std::size_t written = 0;
  bool escaped = false;
  for (std::size_t i = header_septets; i < septets; ++i) {
    const std::size_t bit = i * 7;
    const std::size_t at = bit / 8;
    const unsigned shift = bit % 8;
    unsigned value = octets[at] >> shift;
    if (shift > 1) value |= static_cast<unsigned>(octets[at + 1]) << (8 - shift);
    const auto septet = static_cast<std::uint8_t>(value & 0x7F);
    const std::uint8_t byte = escaped ? septet : AnsiFromSeptet(septet);
    escaped = !escaped && septet == kGsmEscape;
    text[written++] = static_cast<char>(escaped ? kGsmSpace : byte);
  }
  return written;
}

std::size_t DecodeEightBit(std::span<const std::uint8_t> octets, TextBytes& text) {
  std::copy(octets.begin(), octets.end(), text.begin());
  return octets.size();
}

/// High octet 04 gives (low - 0x50) mod 256, any other high octet is dropped.
std::size_t DecodeUcs2(std::span<const std::uint8_t> octets, TextBytes& text) {
  const std::size_t characters = octets.size() / 2;
  for (std::size_t i = 0; i < characters; ++i) {
    const std::uint8_t high = octets[2 * i];
    const std::uint8_t low = octets[2 * i + 1];
    text[i] = static_cast<char>(high == kUcs2CyrillicHigh ? low - kUcs2CyrillicShift : low);
  }
  return characters;
}

/// Octets the user data of `length` takes: septets packed for 7-bit, octets otherwise.
std::size_t UserDataSpan(Alphabet alphabet, std::uint8_t length) {
  return alphabet == Alphabet::kGsm7 ? (length * 7u + 7) / 8 : length;
}

}  // namespace

bool ReadUserData(PduHexReader& reader, std::uint8_t first_octet, std::uint8_t coding,
                  CSMSMessage& message) {
  const Alphabet alphabet = AlphabetOf(coding);
  std::uint8_t length = 0;
  if (alphabet == Alphabet::kReserved || !reader.Read(length)) return false;

  UserDataBuffer octets;
  std::size_t header_octets = 0;
  if (first_octet & kHeaderIndicator) {
    if (!reader.Read(octets[0])) return false;
    header_octets = octets[0] + 1u;
    const std::span<std::uint8_t> header(octets.data() + 1, octets[0]);
    if (!reader.Read(header)) return false;
    ApplyConcatenation(header, message);
  }
  const std::size_t total = UserDataSpan(alphabet, length);
  if (total > header_octets &&
      !reader.Read(std::span<std::uint8_t>(octets.data() + header_octets, total - header_octets)))
    return false;

  TextBytes text;
  const std::span<const std::uint8_t> body(octets.data() + header_octets,
                                           total > header_octets ? total - header_octets : 0);
  std::size_t size = 0;
  switch (alphabet) {
    case Alphabet::kGsm7: size = DecodeGsm7(octets, length, header_octets, text); break;
    case Alphabet::kEightBit: size = DecodeEightBit(body, text); break;
    default: size = DecodeUcs2(body, text); break;
  }
  const auto end = std::find(text.begin(), text.begin() + size, '\0');
  MultiByteToWide(CP_ACP, std::string_view(text.data(), end - text.begin()), message.sms_text);
  return true;
}
