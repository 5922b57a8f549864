// Building side of the user data.
#include <algorithm>
#include <array>

#include "core/gsm_alphabet.h"
#include "core/pdu_user_data.h"

namespace {

struct Capacity {
  std::size_t plain;        // characters without a header
  std::size_t with_header;  // characters with a concatenation header
};

constexpr Capacity kGsm7Capacity{160, 152};
constexpr Capacity kUcs2Capacity{70, 67};

constexpr std::uint8_t kGsm7Header[] = {0x06, 0x08, 0x04, 0x00};  // 16-bit reference, high 00
constexpr std::uint8_t kUcs2Header[] = {0x05, 0x00, 0x03};        // 8-bit reference
constexpr std::size_t kGsm7HeaderOctets = sizeof kGsm7Header + 3;
constexpr std::size_t kUcs2HeaderOctets = sizeof kUcs2Header + 3;
constexpr std::size_t kGsm7HeaderSeptets = 8;  // seven octets fill eight septets exactly

constexpr std::uint8_t kUcs2CyrillicHigh = 0x04;
constexpr std::uint8_t kUcs2CyrillicShift = 0x50;
constexpr std::uint8_t kFirstUpperHalf = 0x80;

std::size_t PackedOctets(std::size_t septets) { return (septets * 7 + 7) / 8; }

/// The septet each byte goes out as: the encoding table with the escape sent as a space.
const std::array<std::uint8_t, 256>& SentSeptets() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> sent = kSeptetOfAnsi;
    std::replace(sent.begin(), sent.end(), kGsmEscape, kGsmSpace);
    return sent;
  }();
  return table;
}

void WriteHeader(PduHexWriter& writer, std::span<const std::uint8_t> lead,
                 const CSMSMessage& message) {
  for (const std::uint8_t octet : lead) writer.Octet(octet);
  writer.Octet(message.group_id);
  writer.Octet(message.group_count);
  writer.Octet(message.group_index);
}

/// Packs the septets of `text` little-endian from an octet boundary.
void WriteSeptets(PduHexWriter& writer, std::string_view text) {
  const std::array<std::uint8_t, 256>& septets = SentSeptets();
  unsigned pending = 0;  // bits not yet written, lowest first
  unsigned bits = 0;
  for (const char c : text) {
    pending |= static_cast<unsigned>(septets[static_cast<unsigned char>(c)]) << bits;
    bits += 7;
    if (bits >= 8) {
      writer.Octet(static_cast<std::uint8_t>(pending));
      pending >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) writer.Octet(static_cast<std::uint8_t>(pending));
}

void WriteUcs2(PduHexWriter& writer, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool upper = byte >= kFirstUpperHalf;
    writer.Octet(upper ? kUcs2CyrillicHigh : 0);
    writer.Octet(upper ? static_cast<std::uint8_t>(byte + kUcs2CyrillicShift) : byte);
  }
}

/// The user-data length octet: septets in 7-bit coding, octets in UCS2.
std::uint8_t UserDataLength(const OutgoingUserData& data) {
  const std::size_t length =
      data.coding == kCodingGsm7
          ? (data.header ? kGsm7HeaderSeptets : 0) + data.text.size()
          : (data.header ? kUcs2HeaderOctets : 0) + 2 * data.text.size();
  return static_cast<std::uint8_t>(length);
}

}  // namespace

OutgoingUserData PlanUserData(std::string_view narrow, bool header) {
  const bool gsm7 = FitsGsmAlphabet(narrow.substr(0, kCodingScanBytes));
  const Capacity capacity = gsm7 ? kGsm7Capacity : kUcs2Capacity;
  return {gsm7 ? kCodingGsm7 : kCodingUcs2, header,
          narrow.substr(0, header ? capacity.with_header : capacity.plain)};
}

std::size_t UserDataOctets(const OutgoingUserData& data) {
  if (data.coding == kCodingGsm7)
    return 1 + (data.header ? kGsm7HeaderOctets : 0) + PackedOctets(data.text.size());
  return 1 + (data.header ? kUcs2HeaderOctets : 0) + 2 * data.text.size();
}

void WriteUserData(PduHexWriter& writer, const OutgoingUserData& data,
                   const CSMSMessage& message) {
  writer.Octet(UserDataLength(data));
  if (data.coding == kCodingGsm7) {
    if (data.header) WriteHeader(writer, kGsm7Header, message);
    WriteSeptets(writer, data.text);
  } else {
    if (data.header) WriteHeader(writer, kUcs2Header, message);
    WriteUcs2(writer, data.text);
  }
}
