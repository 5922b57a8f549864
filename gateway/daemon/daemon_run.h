// The daemon's life in the foreground (`TelvaneGateway run`): settings, log, stop request
// and pid file set up in that order, then the service's own work until a stop is requested.
#pragma once

#include <functional>
#include <string>

#include "gateway/daemon/daemon_command_line.h"
#include "gateway/daemon/daemon_signals.h"
#include "gateway/common/gateway_log.h"
#include "gateway/daemon/gateway_settings.h"
#include "platform/service_control.h"

/// What the service's work gets from the scaffolding.
struct DaemonContext {
  const GatewaySettings& settings;
  GatewayLog& log;
  StopRequest& stop;
};

/// The service's work: open the database and check its version row before anything else,
/// then serve until `context.stop` is requested, finish the device conversations under way,
/// disconnect the agents and close the database. Returns the process's exit code.
using DaemonBody = std::function<int(DaemonContext& context)>;

/// The configuration file for `command_line`: --config, TELVANE_GATEWAY_CONFIG or the default.
std::filesystem::path DaemonConfigPath(const DaemonCommandLine& command_line);

/// The settings for `command_line`: the configuration file of --config, TELVANE_GATEWAY_CONFIG
/// or the default, then --dsn over its DataSource. S_OK, or a failure code with `error`.
HRESULT LoadDaemonSettings(const DaemonCommandLine& command_line, GatewaySettings* settings, std::string* error);

/// The service control's paths for these settings: the defaults, with the file's PidFile and
/// LogFile where set, and the options `start` hands on to `run`.
ServiceControlPaths DaemonServicePaths(const DaemonCommandLine& command_line, const GatewaySettings& settings);

/// Runs the daemon in the foreground: loads the settings, installs the stop request, takes
/// the pid file (refusing to start when none is named or another user's file is there, see
/// PidFileRefusal), then runs `body` and releases everything. Every failure is logged to
/// `log`. Returns `body`'s exit code, or kExitFailure when the set-up failed.
int RunDaemon(const DaemonCommandLine& command_line, GatewayLog& log, const DaemonBody& body);
