// Judges what a device answered after a PDU went out with AT+CMGS.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/hresult.h"

/// The end of a send attempt as one answer tells it.
struct SendVerdict {
  HRESULT outcome;                         // 0 accepted, else the record's errcode
  std::optional<std::uint32_t> reference;  // the message reference when accepted, as sent
};

/// The verdict of `answer`, first match wins: "+CMGS:" and a decimal reference (the number
/// as the device wrote it; a record's handle keeps its low 8 bits) is accepted; "ERROR:" and a decimal number n (as "+CMS ERROR: 500")
/// is the device's own error DeviceErrorCode(n); a plain "ERROR" is SMS_E_NOT_SENT.
/// Nothing when the answer holds none of them (the attempt goes on waiting).
std::optional<SendVerdict> JudgeSendAnswer(std::string_view answer);
