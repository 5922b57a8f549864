// Turns a message record into the SMS-SUBMIT PDU a device sends, and the PDUs a device
// lists (SMS-DELIVER, SMS-STATUS-REPORT, stored SMS-SUBMIT) back into records. PDUs are
// hexadecimal text, two upper-case digits per octet, starting with the service-centre
// part. Texts go through the process's ANSI code page on the way in and out. The codec is
// pure: no I/O, no state beyond the record, whose three PDU octets are its working values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/sms_message.h"
#include "platform/hresult.h"

/// Builds the SMS-SUBMIT PDU of `message` (its `phone`, `sms_text` and the concatenation
/// fields) into `pdu`, and the number of octets after the service-centre part into
/// `tpdu_length`. When `octet_sum` is given, it receives the sum modulo 256 of every octet
/// of the PDU text (a character that is not a hexadecimal digit, possible only when the
/// phone holds one, counts as 0). Sets the record's working octets. Returns S_OK, or
/// E_FAIL when an output is missing or memory runs out. The characters of the phone are
/// copied as they are: only a phone of decimal digits (and a leading '+') gives a valid PDU.
HRESULT BuildSubmitPdu(CSMSMessage& message, std::string* pdu, int* tpdu_length,
                       std::uint8_t* octet_sum = nullptr);

/// Resets `message` and fills it from `pdu`. Returns S_OK, or E_FAIL with `errcode` set to
/// E_FAIL (fields read before the failure keep their values) for text that is not a
/// complete PDU: an octet missing or not two hexadecimal digits where one is needed, or the
/// reserved coding (bits 3-2 of the data coding scheme 11). Hexadecimal digits may be upper
/// or lower case; text after the last octet needed is not looked at. Every read is bounded
/// by the text. A time stamp that is no valid date leaves its field at the time of parsing;
/// the decoded text ends at its first zero byte.
HRESULT ParsePdu(CSMSMessage& message, std::string_view pdu);
