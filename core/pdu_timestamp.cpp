#include "core/pdu_timestamp.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::size_t kTimestampOctets = 7;
constexpr std::uint16_t kCentury = 2000;

/// The value of an octet holding two decimal digits, low nibble first.
std::uint16_t SwappedDigits(std::uint8_t octet) {
  return static_cast<std::uint16_t>((octet & 0x0F) * 10 + (octet >> 4));
}

}  // namespace

bool ReadTimestamp(PduHexReader& reader, SYSTEMTIME& out) {
  std::array<std::uint8_t, kTimestampOctets> octets{};
  if (!reader.Read(octets)) return false;
  SYSTEMTIME stamp;
  stamp.wYear = static_cast<std::uint16_t>(kCentury + SwappedDigits(octets[0]));
  stamp.wMonth = SwappedDigits(octets[1]);
  stamp.wDay = SwappedDigits(octets[2]);
  stamp.wHour = SwappedDigits(octets[3]);
  stamp.wMinute = SwappedDigits(octets[4]);
  stamp.wSecond = SwappedDigits(octets[5]);
  // octets[6], the time zone, is ignored: records carry local wall-clock time.
  if (SystemTimeToFileTime(stamp)) out = stamp;
  return true;
}
