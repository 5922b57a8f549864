// Turns a device's answer to the listing command (AT+CMGL in PDU mode) into message
// records. Pure: the answer text in, records out, so that any device output can be fed to
// it directly.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/sms_message.h"
#include "platform/hresult.h"

/// One record per line that begins with "+CMGL: ", in answer order: its PDU is the line
/// after it (whatever that holds; none when it is the last line), decoded by ParsePdu, so a
/// PDU that does not decode gives `errcode` E_FAIL. `module` is `module` and `module_index`
/// the storage index of the "+CMGL: " line; a line whose index cannot be read gives
/// `errcode` SMS_S_UNDECODED. Lines are split at CR and LF; other lines (echo, "OK",
/// anything else) are skipped.
std::vector<std::unique_ptr<CSMSMessage>> ParseMessageListing(std::string_view answer, LONG module);
