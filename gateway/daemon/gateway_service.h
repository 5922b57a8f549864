// The gateway service's own work, between the daemon's start and its stop.
#pragma once

#include "gateway/daemon/daemon_run.h"

/// Opens the configuration database and checks its version before anything else, then
/// serves until a stop is requested and closes everything in order. Returns the exit code.
int RunGatewayService(DaemonContext& context);
