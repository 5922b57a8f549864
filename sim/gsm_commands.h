// The AT commands the simulated GSM modem knows: one table row per command, with a
// handler for each form it takes (run, "=", "?", "=?").
#pragma once

#include <string_view>

#include "sim/at_reply.h"
#include "sim/gsm_modem.h"

/// Answers one AT command line (without its CR) as the modem would: the answers of its
/// commands in order, stopping at the first error. Unknown commands give +CME ERROR: 4
/// (plain ERROR while AT+CMEE is 0).
AtReply RunGsmCommandLine(GsmModem& modem, std::string_view line);
