// The start, stop and status commands of TelvaneGateway, on top of the service control.
#pragma once

#include <string>

#include "gateway/daemon/daemon_command_line.h"
#include "platform/service_control.h"

/// Runs `command` (Start, Stop or Status) through `control`; `report` receives the line to
/// show the user. Returns the exit code: kExitOk on success; for Status kExitOk when running,
/// kExitStatusStopped when stopped, kExitStatusUnknown when not installed or in between;
/// kExitFailure for a start or stop that failed.
int RunServiceCommand(DaemonCommand command, ServiceControl& control, std::string* report);
