/*
 * Turns the command line into settings and service paths, and runs the daemon's set-up sequence
 * around the service body. The pid file path comes from DaemonServicePaths, the same function that
 * gives the service control its paths, so run, start, stop and status agree on it. Each set-up
 * failure is logged under the gateway subsystem and returns kExitFailure before the body runs.
 */
#include "gateway/daemon/daemon_run.h"

#include <unistd.h>

#include <array>
#include <cstdio>

#include "gateway/daemon/daemon_pid_file.h"
#include "platform/exit_codes.h"
#include "platform/pid_file.h"
#include "platform/win_error.h"

namespace {

constexpr char kSubsystem[] = "gateway";

std::string CodeText(HRESULT hr) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%08X", static_cast<unsigned>(hr));
  return text.data();
}

std::string PidFileProblem(const std::filesystem::path& path, HRESULT hr) {
  // Only a sharing violation while a live process is recorded in the file counts as already
  // running. Any other failure reports the path and the code.
  if (const auto holder = ReadRunningPid(path); holder && hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION))
    return "already running as process " + std::to_string(*holder) + " (pid file " + path.string() + ")";
  return "cannot take the pid file " + path.string() + " (code " + CodeText(hr) + ")";
}

}  // namespace

std::filesystem::path DaemonConfigPath(const DaemonCommandLine& command_line) {
  return GatewayConfigPath(command_line.config_file ? std::optional<std::filesystem::path>(*command_line.config_file)
                                                    : std::nullopt);
}

HRESULT LoadDaemonSettings(const DaemonCommandLine& command_line, GatewaySettings* settings, std::string* error) {
  if (const HRESULT hr = LoadGatewaySettings(DaemonConfigPath(command_line), settings, error); FAILED(hr)) return hr;
  // --dsn is applied after the file has been loaded, so it wins over the file's DataSource.
  if (command_line.data_source) settings->data_source = *command_line.data_source;
  return S_OK;
}

ServiceControlPaths DaemonServicePaths(const DaemonCommandLine& command_line, const GatewaySettings& settings) {
  ServiceControlPaths paths = DefaultServiceControlPaths();
  paths.pid_file = PidFilePath(settings);
  // An empty LogFile keeps the default log path.
  if (!settings.log_file.empty()) paths.log_file = settings.log_file;
  paths.run_arguments = RunArgumentsFor(command_line);
  return paths;
}

int RunDaemon(const DaemonCommandLine& command_line, GatewayLog& log, const DaemonBody& body) {
  GatewaySettings settings;
  std::string error;
  if (FAILED(LoadDaemonSettings(command_line, &settings, &error))) {
    log.Error(kSubsystem, error);
    return kExitFailure;
  }
  StopRequest stop;
  if (const HRESULT hr = stop.Install(); FAILED(hr)) {
    log.Error(kSubsystem, "cannot install the signal handlers (code " + CodeText(hr) + ")");
    return kExitFailure;
  }
  const std::filesystem::path pid_path = DaemonServicePaths(command_line, settings).pid_file;
  // This check comes before the folder is made, so a refused path leaves nothing created.
  if (const std::string refusal = PidFileRefusal(pid_path, DaemonConfigPath(command_line)); !refusal.empty()) {
    log.Error(kSubsystem, refusal);
    return kExitFailure;
  }
  CreatePidFileFolder(pid_path);
  PidFile pid_file;
  if (const HRESULT hr = pid_file.Acquire(pid_path); FAILED(hr)) {
    log.Error(kSubsystem, PidFileProblem(pid_path, hr));
    return kExitFailure;
  }
  if (pid_file.TookOverStale()) log.Warning(kSubsystem, "took over the stale pid file " + pid_path.string());
  log.Info(kSubsystem, "started as process " + std::to_string(::getpid()) + ": " + DescribeGatewaySettings(settings));
  DaemonContext context{settings, log, stop};
  // Locals are destroyed in reverse order on return, so the pid file object goes before the stop
  // request restores the signal handlers.
  const int exit_code = body(context);
  log.Info(kSubsystem, "stopped");
  return exit_code;
}
