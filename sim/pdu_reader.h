// Decodes the PDUs clients hand the simulator: the SMS-SUBMIT of AT+CMGS and AT+CMGW, and
// the SMS-DELIVER of a spool file. Reads are bounded by the text: garbage gives nothing,
// never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// How the user data is coded, from the data coding scheme.
enum class UserDataCoding { kGsm7, kEightBit, kUcs2 };

/// What an SMS-SUBMIT asks for.
struct DecodedSubmit {
  std::uint8_t first_octet = 0;
  std::uint8_t reference = 0;  // the TP-MR the client put in (the modem assigns its own)
  std::string number;          // the destination, "+" for an international number
  UserDataCoding coding = UserDataCoding::kGsm7;
  std::string text;            // UTF-8; 8-bit data taken as ISO 8859-1
  bool status_report_requested = false;
  std::size_t tpdu_octets = 0;  // octets after the service-centre part
};

/// What an SMS-DELIVER carries.
struct DecodedDeliver {
  std::string sender;
  std::string text;  // UTF-8
  std::size_t tpdu_octets = 0;
  std::size_t service_centre_octets = 0;  // the service-centre part, its length octet included
};

/// Decodes `hex`, an SMS-SUBMIT that starts with its service-centre part and ends exactly
/// with its user data. Nothing when it is not one.
std::optional<DecodedSubmit> DecodeSubmitPdu(std::string_view hex);

/// Decodes `hex` as an SMS-DELIVER; with `has_service_centre` the text starts with the
/// service-centre part. Nothing unless the octets end exactly with the user data.
std::optional<DecodedDeliver> DecodeDeliverPdu(std::string_view hex, bool has_service_centre);
