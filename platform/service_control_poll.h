// What the service control backends share: the polling wait and the checks made before a
// start or a stop.
#pragma once

#include <functional>

#include "platform/service_control.h"

/// Calls `done` at once and then every poll interval until it returns true (returns true)
/// or the timeout has passed (returns false).
bool PollUntil(const ServiceControlTiming& timing, const std::function<bool()>& done);

/// S_FALSE when a start may go ahead in `state`, else the failure code that refuses it.
HRESULT CheckStartAllowed(ServiceState state);

/// S_FALSE when a stop may go ahead in `state`, else the failure code that refuses it.
HRESULT CheckStopAllowed(ServiceState state);
