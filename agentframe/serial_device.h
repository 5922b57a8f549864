// Opening a serial device for a link's exclusive use.
#pragma once

#include <string>

#include "agentframe/serial_settings.h"
#include "platform/unique_fd.h"
#include "platform/hresult.h"

/// Opens the serial device at `path` and sets it up from `settings`: non-blocking, not as
/// the controlling terminal, exclusive (TIOCEXCL plus an exclusive flock), both queues
/// purged, the line settings applied, DTR and RTS raised or lowered as asked (refusals of
/// those modem-line requests are ignored: pseudo-terminals have no modem lines).
/// Returns 0 with the descriptor in `fd`; SMS_E_NOT_CONNECTED when the device does not
/// exist; SMS_E_PORT_ACCESS when it is in use or forbidden; any other failure wrapped
/// 0x8007xxxx (settings the line cannot take: E_INVALIDARG).
HRESULT OpenSerialDevice(const std::string& path, const SerialSettings& settings, UniqueFd* fd);
