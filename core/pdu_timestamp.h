// Time stamps inside PDUs (TP-SCTS, TP-DT): seven octets of swapped decimal digits.
#pragma once

#include "core/pdu_hex.h"
#include "platform/systemtime.h"

/// Reads a seven-octet time stamp: year 2000 + the first octet's swapped digits, then
/// month, day, hour, minute, second; the time-zone octet is read and ignored; day of week
/// and milliseconds 0. Fields that make no valid date (month 13, a semi-octet above 9 in
/// the tens place) leave `out` as it was. False only when an octet is missing.
bool ReadTimestamp(PduHexReader& reader, SYSTEMTIME& out);
