// The serial line settings expressed in termios terms.
#pragma once

#include <termios.h>

#include "agentframe/serial_settings.h"
#include "platform/hresult.h"

/// Rewrites `line` (as read from the port) for `settings`: raw binary mode, receiver on,
/// modem status ignored, speed, data bits, parity (with input checking when
/// `parity_check`), stop bits and RTS/CTS flow control when `cts_output_flow` or an RTS
/// handshake asks for it. DCB fields without a termios counterpart (limits, XOFF
/// continuation, error replacement, abort on error) leave `line` alone. Returns 0, or
/// E_INVALIDARG for a speed or byte size the line cannot take.
HRESULT ApplySerialSettings(const SerialSettings& settings, termios* line);
