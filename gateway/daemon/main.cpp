// TelvaneGateway: the gateway service and its administration commands.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/admin/admin_commands.h"
#include "gateway/daemon/daemon_control.h"
#include "gateway/daemon/daemon_pid_file.h"
#include "gateway/daemon/daemon_run.h"
#include "gateway/daemon/gateway_service.h"
#include "gateway/admin/init_db_command.h"
#include "platform/exit_codes.h"

namespace {

// Printed together with kAdminUsage: on stdout for a help request, and on stderr after a usage
// error.
constexpr std::string_view kUsage =
    "Usage: TelvaneGateway COMMAND [OPTIONS]\n"
    "Commands:\n"
    "  init-db   create the configuration database (init-db --help tells more)\n"
    "  run [--dsn NAME] [--config PATH]     run the service in the foreground\n"
    "  start [--dsn NAME] [--config PATH]   start the service in the background\n"
    "  stop [--config PATH]                 stop the service\n"
    "  status [--config PATH]               tell whether the service runs\n";

// run, start, stop and status.
int RunDaemonCommand(const std::vector<std::string>& args) {
  // Here args still begin with the command name. A parse failure prints the error and the full
  // usage, then exits with kExitUsage.
  DaemonCommandLine command_line;
  std::string error;
  if (!ParseDaemonCommandLine(args, &command_line, &error)) {
    std::cerr << error << "\n" << kUsage << kAdminUsage;
    return kExitUsage;
  }
  if (command_line.command == DaemonCommand::Run) {
    // run stays in the foreground. RunDaemon loads the settings and the pid file itself, then
    // hands control to RunGatewayService.
    GatewayLog log;
    return RunDaemon(command_line, log, RunGatewayService);
  }
  GatewaySettings settings;
  if (FAILED(LoadDaemonSettings(command_line, &settings, &error))) {
    std::cerr << error << "\n";
    return kExitFailure;
  }
  const ServiceControlPaths paths = DaemonServicePaths(command_line, settings);
  // When the systemd unit is enabled, start, stop and status go through systemd and the pid file
  // is not checked.
  const bool through_systemd = SystemdUnitEnabled();
  if (const std::string refusal = through_systemd ? "" : PidFileRefusal(paths.pid_file, DaemonConfigPath(command_line));
      !refusal.empty()) {
    std::cerr << refusal << "\n";
    // If the pid file is refused, status exits with kExitStatusUnknown because the state could not
    // be learned; start and stop exit with kExitFailure.
    return command_line.command == DaemonCommand::Status ? kExitStatusUnknown : kExitFailure;
  }
  const auto control = through_systemd ? MakeSystemdServiceControl() : MakePidFileServiceControl(paths);
  std::string report;
  // The report is printed even when the command fails, and the exit code is the one
  // RunServiceCommand returns.
  const int exit_code = RunServiceCommand(command_line.command, *control, &report);
  std::cout << report << "\n";
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments this is a usage error with kExitUsage; an explicit help request prints the
  // same text and succeeds.
  if (args.empty() || args.front() == "--help" || args.front() == "help") {
    std::cout << kUsage << kAdminUsage;
    return args.empty() ? kExitUsage : kExitOk;
  }
  // Daemon commands are checked first and keep their name in args; admin and init-db commands
  // receive args without it.
  if (IsDaemonCommand(args.front())) return RunDaemonCommand(args);
  const std::string command = args.front();
  args.erase(args.begin());
  if (IsAdminCommand(command)) return RunAdminCommand(command, args, std::cout, std::cerr);
  if (command == "init-db") {
    // Only a leading --help is handled here; any other arguments go on to RunInitDbCommand.
    if (!args.empty() && args.front() == "--help") {
      std::cout << kInitDbUsage;
      return kExitOk;
    }
    return RunInitDbCommand(args, std::cout, std::cerr);
  }
  std::cerr << "Unknown command " << command << ".\n" << kUsage << kAdminUsage;
  return kExitUsage;
}
