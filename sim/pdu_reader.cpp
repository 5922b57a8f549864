/*
 * Decodes SMS-SUBMIT and SMS-DELIVER PDUs from hex text into a number, a coding and UTF-8 text.
 * Each decoder walks one OctetCursor through the fields in PDU order, reading unused fields only
 * to move past them. The cursor is checked once after each group of reads. A PDU is accepted only
 * when every field fits, the coding is known, the user data decodes and no octet is left over.
 * tpdu_octets is the size without the service-centre part.
 */
#include "sim/pdu_reader.h"

#include <vector>

#include "platform/utf.h"
#include "sim/gsm7_unicode.h"
#include "sim/pdu_octets.h"
#include "sim/sms_address.h"

namespace {

constexpr std::uint8_t kMessageTypeMask = 0x03;
constexpr std::uint8_t kTypeDeliver = 0x00;
constexpr std::uint8_t kTypeSubmit = 0x01;
constexpr std::uint8_t kStatusReportRequest = 0x20;
constexpr std::uint8_t kHeaderIndicator = 0x40;
constexpr std::uint8_t kValidityFormatMask = 0x18;
constexpr std::uint8_t kValidityRelative = 0x10;
constexpr std::size_t kValidityLongOctets = 7;  // enhanced and absolute forms
constexpr std::size_t kTimestampOctets = 7;
constexpr std::size_t kMaxAddressDigits = 20;
constexpr std::size_t kMaxSeptets = 160;
constexpr std::size_t kMaxUserDataOctets = 140;

// The coding of data coding scheme `dcs`, nothing for the reserved groups.
std::optional<UserDataCoding> CodingOf(std::uint8_t dcs) {
  // In groups 0 to 7, bits 2 and 3 pick the alphabet: 0x08 gives index 2, which is UCS2, and index
  // 3 is reserved. Groups 8 to B give nothing.
  static constexpr std::optional<UserDataCoding> kGeneralGroup[] = {
      UserDataCoding::kGsm7, UserDataCoding::kEightBit, UserDataCoding::kUcs2, std::nullopt};
  switch (dcs >> 4) {
    case 0x0: case 0x1: case 0x2: case 0x3:
    case 0x4: case 0x5: case 0x6: case 0x7: return kGeneralGroup[(dcs >> 2) & 0x03];
    case 0xC: case 0xD: return UserDataCoding::kGsm7;
    case 0xE: return UserDataCoding::kUcs2;
    // In group F, bit 2 selects 8-bit data, so 0xF4 is 8-bit and 0xF0 is GSM 7-bit.
    case 0xF: return (dcs & 0x04) ? UserDataCoding::kEightBit : UserDataCoding::kGsm7;
    default: return std::nullopt;
  }
}

// Octets of the user-data header (its length octet included), 0 without one; nothing
// when the header claims more than the data holds.
std::optional<std::size_t> HeaderOctets(std::span<const std::uint8_t> data, bool has_header) {
  if (!has_header) return 0;
  if (data.empty() || std::size_t{data[0]} + 1 > data.size()) return std::nullopt;
  return std::size_t{data[0]} + 1;
}

std::optional<std::string> ReadGsm7Text(OctetCursor& cursor, std::size_t septets, bool has_header) {
  if (septets > kMaxSeptets) return std::nullopt;
  // The length counts septets, so the octets needed are 7n/8 rounded up: 160 septets take 140
  // octets.
  const auto data = cursor.Take((septets * 7 + 7) / 8);
  const auto header = HeaderOctets(data, has_header);
  if (!cursor.ok() || !header) return std::nullopt;
  // Header septets are rounded up so that the fill bits are skipped too: a 6-octet header takes 7
  // septets.
  const std::size_t header_septets = (*header * 8 + 6) / 7;
  if (header_septets > septets) return std::nullopt;
  const auto all = UnpackSeptets(data, septets);
  return Utf8FromUtf16(Gsm7ToUtf16(std::span(all).subspan(header_septets)));
}

std::optional<std::string> ReadOctetText(OctetCursor& cursor, std::size_t octets, bool has_header,
                                         UserDataCoding coding) {
  if (octets > kMaxUserDataOctets) return std::nullopt;
  const auto data = cursor.Take(octets);
  const auto header = HeaderOctets(data, has_header);
  if (!cursor.ok() || !header) return std::nullopt;
  const auto body = data.subspan(*header);
  std::u16string text;
  if (coding == UserDataCoding::kUcs2) {
    // UCS2 is read big-endian in pairs, and a trailing odd octet is ignored.
    for (std::size_t i = 0; i + 1 < body.size(); i += 2)
      text.push_back(static_cast<char16_t>(body[i] << 8 | body[i + 1]));
  } else {
    // 8-bit data maps each octet to the code point of the same value.
    text.assign(body.begin(), body.end());
  }
  return Utf8FromUtf16(text);
}

// Reads the user-data length and the user data as UTF-8 text.
std::optional<std::string> ReadUserText(OctetCursor& cursor, std::uint8_t first_octet,
                                        UserDataCoding coding) {
  // This length is in septets for GSM 7-bit and in octets for the other codings.
  const std::size_t length = cursor.Next();
  const bool has_header = (first_octet & kHeaderIndicator) != 0;
  if (coding == UserDataCoding::kGsm7) return ReadGsm7Text(cursor, length, has_header);
  return ReadOctetText(cursor, length, has_header, coding);
}

// Reads an originator or destination address.
std::optional<std::string> ReadAddress(OctetCursor& cursor) {
  const std::size_t digits = cursor.Next();
  const std::uint8_t type = cursor.Next();
  if (digits > kMaxAddressDigits) return std::nullopt;
  // The length counts digits, two per octet, so 11 digits take 6 octets.
  const auto octets = cursor.Take((digits + 1) / 2);
  if (!cursor.ok()) return std::nullopt;
  return DecodeAddressDigits(type, octets, digits);
}

std::size_t ValidityOctets(std::uint8_t first_octet) {
  const std::uint8_t format = first_octet & kValidityFormatMask;
  if (format == 0) return 0;
  // Format 0x10 is the one-octet relative form; formats 0x08 and 0x18 take seven octets.
  return format == kValidityRelative ? 1 : kValidityLongOctets;
}

// Skips the service-centre part; returns its octets, length octet included.
std::size_t SkipServiceCentre(OctetCursor& cursor) {
  const std::size_t length = cursor.Next();
  cursor.Take(length);
  // The length is returned even when Take failed; callers catch that failure through the cursor's
  // state.
  return length + 1;
}

}  // namespace

std::optional<DecodedSubmit> DecodeSubmitPdu(std::string_view hex) {
  const auto octets = OctetsFromHex(hex);
  if (!octets) return std::nullopt;
  OctetCursor cursor(*octets);
  DecodedSubmit submit;
  const std::size_t sc_octets = SkipServiceCentre(cursor);
  submit.first_octet = cursor.Next();
  submit.reference = cursor.Next();
  if (!cursor.ok() || (submit.first_octet & kMessageTypeMask) != kTypeSubmit) return std::nullopt;
  auto number = ReadAddress(cursor);
  cursor.Next();  // protocol identifier
  const auto coding = CodingOf(cursor.Next());
  // The validity period is only skipped, and its size depends on the format bits of the first
  // octet.
  cursor.Take(ValidityOctets(submit.first_octet));
  if (!number || !coding || !cursor.ok()) return std::nullopt;
  auto text = ReadUserText(cursor, submit.first_octet, *coding);
  // Leftover octets reject the PDU, so a user-data length shorter than the data actually sent
  // fails here.
  if (!text || cursor.Remaining() != 0) return std::nullopt;
  submit.number = std::move(*number);
  submit.coding = *coding;
  submit.text = std::move(*text);
  submit.status_report_requested = (submit.first_octet & kStatusReportRequest) != 0;
  submit.tpdu_octets = octets->size() - sc_octets;
  return submit;
}

std::optional<DecodedDeliver> DecodeDeliverPdu(std::string_view hex, bool has_service_centre) {
  const auto octets = OctetsFromHex(hex);
  if (!octets) return std::nullopt;
  OctetCursor cursor(*octets);
  DecodedDeliver deliver;
  // The caller says whether the hex starts with a service-centre part, which changes both where
  // parsing begins and the value of tpdu_octets.
  deliver.service_centre_octets = has_service_centre ? SkipServiceCentre(cursor) : 0;
  const std::uint8_t first_octet = cursor.Next();
  if (!cursor.ok() || (first_octet & kMessageTypeMask) != kTypeDeliver) return std::nullopt;
  auto sender = ReadAddress(cursor);
  cursor.Next();  // protocol identifier
  const auto coding = CodingOf(cursor.Next());
  cursor.Take(kTimestampOctets);
  if (!sender || !coding || !cursor.ok()) return std::nullopt;
  auto text = ReadUserText(cursor, first_octet, *coding);
  if (!text || cursor.Remaining() != 0) return std::nullopt;
  deliver.sender = std::move(*sender);
  deliver.text = std::move(*text);
  deliver.tpdu_octets = octets->size() - deliver.service_centre_octets;
  return deliver;
}
