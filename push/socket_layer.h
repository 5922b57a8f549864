// Whether the process can hold what a run's connection needs, asked before anything else, as
// the sender once asked the socket library to start.
#pragma once

#include "platform/win_error.h"

/// Opens, and closes again, the socket and the events a run holds at once. Returns 0, or the
/// Windows error number of the first one that could not be made.
DWORD StartSocketLayer();
