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
/// of the PDU text. Sets the record's working octets. Returns S_OK or E_FAIL.
HRESULT BuildSubmitPdu(CSMSMessage& message, std::string* pdu, int* tpdu_length,
                       std::uint8_t* octet_sum = nullptr);

/// Resets `message` and fills it from `pdu`. Returns S_OK, or E_FAIL with `errcode` set to
/// E_FAIL (fields read before the failure keep their values) for text that is not a
/// complete PDU.
HRESULT ParsePdu(CSMSMessage& message, std::string_view pdu);
