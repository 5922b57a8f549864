/*
 * Builds SMS-DELIVER and SMS-STATUS-REPORT PDUs as hex strings. BuildDeliverPdus encodes both
 * addresses and tries to turn the text into GSM 7-bit septets, falling back to UTF-16 units. It
 * splits the result with PartEnds, giving each part a concatenation header only when there is more
 * than one. Each part is then wrapped in a TPDU with the time stamp. Finish puts the
 * service-centre part in front and records the TPDU length. An invalid service-centre or party
 * number fails the whole build.
 */
#include "sim/pdu_writer.h"

#include <cstdlib>
#include <ctime>

#include "platform/utf.h"
#include "sim/gsm7_unicode.h"
#include "sim/pdu_octets.h"
#include "sim/sms_address.h"

namespace {

constexpr std::uint8_t kFirstOctetDeliver = 0x04;  // SMS-DELIVER, no more messages waiting
constexpr std::uint8_t kFirstOctetStatusReport = 0x06;
constexpr std::uint8_t kHeaderIndicator = 0x40;
constexpr std::uint8_t kCodingGsm7 = 0x00;
constexpr std::uint8_t kCodingUcs2 = 0x08;
constexpr std::uint8_t kConcatElement = 0x00;  // concatenation, 8-bit reference
constexpr std::size_t kConcatHeaderOctets = 6;
// Per-part limits: one message holds 160 septets or 70 UCS2 units (140 octets). Each part of a
// longer message loses room for the six-octet concatenation header, so 67 units fill 134 + 6 = 140
// octets.
constexpr std::size_t kSingleSeptets = 160;
constexpr std::size_t kPartSeptets = 153;
constexpr std::size_t kSingleUnits = 70;
constexpr std::size_t kPartUnits = 67;
// The header stores the part count and the part index in one octet each, so no more parts can be
// numbered.
constexpr std::size_t kMaxParts = 255;
constexpr std::uint8_t kTimeZoneNegative = 0x08;

// Two decimal digits, units in the high nibble and tens in the low: 45 gives 0x54. The sign is
// dropped and only the last two digits are kept, so callers mark negative values themselves.
std::uint8_t SwappedDecimal(int value) {
  const int v = std::abs(value) % 100;
  return static_cast<std::uint8_t>((v % 10) << 4 | v / 10);
}

void AppendTimestamp(const SmsTimestamp& t, std::vector<std::uint8_t>& out) {
  for (int field : {t.year % 100, t.month, t.day, t.hour, t.minute, t.second})
    out.push_back(SwappedDecimal(field));
  // The zone is counted in quarter hours with the sign in a separate bit: an offset of -300
  // minutes gives -20, written 0x02, then 0x0A once the bit is set.
  std::uint8_t zone = SwappedDecimal(t.utc_offset_minutes / 15);
  if (t.utc_offset_minutes < 0) zone |= kTimeZoneNegative;
  out.push_back(zone);
}

// Where each part of a message of `size` units ends, parts of at most `part` units; a
// cut is moved back by one where `keeps_next` says a unit belongs to the one after it.
template <typename KeepsNext>
std::vector<std::size_t> PartEnds(std::size_t size, std::size_t single, std::size_t part,
                                  KeepsNext keeps_next) {
  // A text that fits one message stays whole and gets no header. For 200 septets in parts of 153,
  // the first cut is at 153, or 152 when septet 152 is an escape, and the last part ends at 200;
  // the final cut is never moved.
  if (size <= single) return {size};
  std::vector<std::size_t> ends;
  for (std::size_t start = 0; start < size;) {
    std::size_t end = std::min(size, start + part);
    if (end < size && keeps_next(end - 1)) --end;
    ends.push_back(end);
    start = end;
  }
  return ends;
}

struct UserData {
  std::uint8_t coding;
  std::uint8_t length;  // septets or octets
  std::vector<std::uint8_t> octets;
};

// Six octets: the header length (5, not counting itself), the element, its length 3, the
// reference, the part count and the 1-based part index.
std::vector<std::uint8_t> ConcatHeader(std::uint8_t reference, std::size_t count, std::size_t index) {
  return {static_cast<std::uint8_t>(kConcatHeaderOctets - 1), kConcatElement, 3, reference,
          static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(index)};
}

std::vector<UserData> Gsm7Parts(const std::vector<std::uint8_t>& septets, std::uint8_t reference) {
  const auto ends = PartEnds(septets.size(), kSingleSeptets, kPartSeptets,
                             [&](std::size_t i) { return septets[i] == kGsm7Escape; });
  std::vector<UserData> parts;
  std::size_t start = 0;
  for (std::size_t end : ends) {
    SeptetPacker packer;
    // Only multi-part messages carry the header; the text septets follow it after AlignToSeptet.
    if (ends.size() > 1)
      for (std::uint8_t octet : ConcatHeader(reference, ends.size(), parts.size() + 1)) packer.PutOctet(octet);
    packer.AlignToSeptet();
    for (std::size_t i = start; i < end; ++i) packer.PutSeptet(septets[i]);
    parts.push_back({kCodingGsm7, static_cast<std::uint8_t>(packer.Septets()), packer.Octets()});
    start = end;
  }
  return parts;
}

std::vector<UserData> Ucs2Parts(std::u16string_view text, std::uint8_t reference) {
  const auto ends = PartEnds(text.size(), kSingleUnits, kPartUnits,
                             [&](std::size_t i) { return text[i] >= 0xD800 && text[i] < 0xDC00; });
  std::vector<UserData> parts;
  std::size_t start = 0;
  for (std::size_t end : ends) {
    std::vector<std::uint8_t> octets;
    // For UCS2 the length octet counts octets, header included, and each unit is written high byte
    // first.
    if (ends.size() > 1) octets = ConcatHeader(reference, ends.size(), parts.size() + 1);
    for (std::size_t i = start; i < end; ++i) {
      octets.push_back(static_cast<std::uint8_t>(text[i] >> 8));
      octets.push_back(static_cast<std::uint8_t>(text[i] & 0xFF));
    }
    parts.push_back({kCodingUcs2, static_cast<std::uint8_t>(octets.size()), std::move(octets)});
    start = end;
  }
  return parts;
}

StoredPdu Finish(const std::vector<std::uint8_t>& service_centre, const std::vector<std::uint8_t>& tpdu) {
  std::vector<std::uint8_t> all = service_centre;
  all.insert(all.end(), tpdu.begin(), tpdu.end());
  // The hex includes the service-centre part, but tpdu_length counts only the TPDU octets after
  // it.
  return {HexFromOctets(all), static_cast<int>(tpdu.size())};
}

}  // namespace

SmsTimestamp TimestampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC; dividing by 60 gives the minutes the time stamp keeps.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min, local.tm_sec, static_cast<int>(local.tm_gmtoff / 60)};
}

std::optional<std::vector<StoredPdu>> BuildDeliverPdus(std::string_view service_centre,
                                                       std::string_view sender,
                                                       std::string_view text,
                                                       const SmsTimestamp& time,
                                                       std::uint8_t concat_reference) {
  const auto sc = EncodeServiceCentreAddress(service_centre);
  const auto originator = EncodePartyAddress(sender);
  if (!sc || !originator) return std::nullopt;
  const std::u16string wide = Utf16FromUtf8(text);
  const auto septets = Utf16ToGsm7(wide);
  // Septets are absent when some character has no GSM 7-bit form, and then the whole text goes as
  // UCS2.
  const auto parts = septets ? Gsm7Parts(*septets, concat_reference) : Ucs2Parts(wide, concat_reference);
  if (parts.size() > kMaxParts) return std::nullopt;
  std::vector<StoredPdu> pdus;
  for (const UserData& part : parts) {
    // The header indicator is set only when there are several parts, matching the headers
    // Gsm7Parts and Ucs2Parts add.
    std::vector<std::uint8_t> tpdu{static_cast<std::uint8_t>(
        kFirstOctetDeliver | (parts.size() > 1 ? kHeaderIndicator : 0))};
    tpdu.insert(tpdu.end(), originator->begin(), originator->end());
    tpdu.push_back(0);  // protocol identifier
    tpdu.push_back(part.coding);
    AppendTimestamp(time, tpdu);
    tpdu.push_back(part.length);
    tpdu.insert(tpdu.end(), part.octets.begin(), part.octets.end());
    pdus.push_back(Finish(*sc, tpdu));
  }
  return pdus;
}

std::optional<StoredPdu> BuildStatusReportPdu(std::string_view service_centre,
                                              std::uint8_t reference, std::string_view recipient,
                                              const SmsTimestamp& sc_time,
                                              const SmsTimestamp& discharge, std::uint8_t status) {
  const auto sc = EncodeServiceCentreAddress(service_centre);
  const auto address = EncodePartyAddress(recipient);
  if (!sc || !address) return std::nullopt;
  // Status report TPDU: first octet, the submit's reference, the recipient address, the
  // service-centre and discharge time stamps, then the status octet.
  std::vector<std::uint8_t> tpdu{kFirstOctetStatusReport, reference};
  tpdu.insert(tpdu.end(), address->begin(), address->end());
  AppendTimestamp(sc_time, tpdu);
  AppendTimestamp(discharge, tpdu);
  tpdu.push_back(status);
  return Finish(*sc, tpdu);
}
