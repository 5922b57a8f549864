// User data of PDUs: the choice of coding, the concatenation header, and the text in the
// GSM 7-bit alphabet (septets packed little-endian), UCS2 or 8-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/pdu_hex.h"
#include "core/sms_message.h"

inline constexpr std::uint8_t kCodingGsm7 = 0x00;  // data coding scheme: default alphabet
inline constexpr std::uint8_t kCodingUcs2 = 0x08;  // data coding scheme: UCS2
inline constexpr std::uint8_t kHeaderIndicator = 0x40;  // first octet: user data has a header

/// At most this many bytes of the narrow text are examined to choose the coding.
inline constexpr std::size_t kCodingScanBytes = 512;

/// The user data an SMS-SUBMIT will carry.
struct OutgoingUserData {
  std::uint8_t coding;    // kCodingGsm7 or kCodingUcs2
  bool header;            // a concatenation header comes first
  std::string_view text;  // the narrow text, cut to the capacity
};

/// Chooses the coding of `narrow` (UCS2 when any of its first 512 bytes other than '@' has
/// no 7-bit form) and cuts the text to the capacity: 160 septets or 70 UCS2 characters, 152
/// and 67 with a header.
OutgoingUserData PlanUserData(std::string_view narrow, bool header);

/// Octets of the user-data length and the user data of `data`.
std::size_t UserDataOctets(const OutgoingUserData& data);

/// Writes the user-data length and the user data of `data`; the header, when present,
/// carries the concatenation fields of `message`: 06 08 04 00 id count index in 7-bit
/// coding, 05 00 03 id count index in UCS2. In 7-bit coding an escape (0x1B) goes out as a
/// space; in UCS2 a byte b from 0x80 becomes 04 (b + 0x50), any other 00 b.
void WriteUserData(PduHexWriter& writer, const OutgoingUserData& data,
                   const CSMSMessage& message);

/// Reads the user-data length and the user data of a received PDU whose first octet is
/// `first_octet` and data coding scheme `coding` (bits 3-2: 00 7-bit, 01 8-bit, 10 UCS2),
/// setting `sms_text` and, from a header's first element, the concatenation fields of
/// `message`. The decoded text ends at its first zero byte. False for coding 11 or when an
/// octet is missing.
bool ReadUserData(PduHexReader& reader, std::uint8_t first_octet, std::uint8_t coding,
                  CSMSMessage& message);
