// Builds the PDUs the simulated modem keeps in its memory: SMS-DELIVER for incoming
// messages and SMS-STATUS-REPORT for accepted submits that asked for one. Each PDU starts
// with the service-centre part, as AT+CMGL lists it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A service-centre time stamp: local time and its offset from UTC.
struct SmsTimestamp {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;
};

/// The local time now.
SmsTimestamp TimestampNow();

/// One PDU as the memory keeps it.
struct StoredPdu {
  std::string hex;
  int tpdu_length = 0;  // octets after the service-centre part
};

/// Status of a status report: the message was delivered.
inline constexpr std::uint8_t kStatusDelivered = 0x00;

/// The SMS-DELIVER PDUs that bring UTF-8 `text` from `sender` ("+" and digits): 7-bit when
/// every character has a 7-bit form, else UCS2; a text longer than one message becomes
/// parts with a concatenation header (8-bit reference `concat_reference`). Nothing when
/// `sender` or `service_centre` is not a number or the text needs more than 255 parts.
std::optional<std::vector<StoredPdu>> BuildDeliverPdus(std::string_view service_centre,
                                                       std::string_view sender,
                                                       std::string_view text,
                                                       const SmsTimestamp& time,
                                                       std::uint8_t concat_reference);

/// The SMS-STATUS-REPORT for the message with reference `reference` sent to `recipient`:
/// service-centre time `sc_time`, discharge time `discharge`, status `status`. Nothing when
/// a number is not one.
std::optional<StoredPdu> BuildStatusReportPdu(std::string_view service_centre,
                                              std::uint8_t reference, std::string_view recipient,
                                              const SmsTimestamp& sc_time,
                                              const SmsTimestamp& discharge, std::uint8_t status);
