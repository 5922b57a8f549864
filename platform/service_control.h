// Starting, stopping and querying the gateway daemon, the service "Telvane3". Where systemd
// runs and the unit telvane3.service is enabled, systemctl does the work; elsewhere the daemon
// is launched detached and found again through its pid file (platform/pid_file.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/hresult.h"

/// Windows error numbers of the service control manager, wrapped with HRESULT_FROM_WIN32.
inline constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_PROCESS_ABORTED = 1067;

/// The name of the systemd unit installed with the daemon.
inline constexpr char kServiceUnitName[] = "telvane3.service";

enum class ServiceState { NotInstalled, Stopped, Running, Other };

/// Where the daemon's files are. The defaults come from DefaultServiceControlPaths().
struct ServiceControlPaths {
  std::filesystem::path program;        // the daemon program, run as `program run args...`
  std::filesystem::path pid_file;       // held by the running daemon
  std::filesystem::path log_file;       // the detached daemon's standard output and error
  std::vector<std::string> run_arguments;  // passed after "run"
};

/// How often and how long start and stop look for the state they asked for.
struct ServiceControlTiming {
  std::chrono::milliseconds poll_interval{100};
  std::chrono::milliseconds timeout{10000};
};

/// The standard paths: the program TelvaneGateway beside the calling program; the pid file
/// /run/telvane3.pid for root, else $XDG_RUNTIME_DIR/telvane3.pid (telvane3-UID.pid in the
/// temporary folder when that is unset); the log /var/log/telvane3.log for root, else
/// $XDG_STATE_HOME/telvane/gateway.log (~/.local/state/...).
ServiceControlPaths DefaultServiceControlPaths();

/// One way of controlling the daemon.
class ServiceControl {
 public:
  virtual ~ServiceControl() = default;
  /// The daemon's current state.
  virtual ServiceState Query() = 0;
  /// Starts the daemon and waits until it runs. S_OK, or a failure code: the service codes
  /// above (not installed, already running, timed out, ended while starting) or the wrapped
  /// errno of the launch.
  virtual HRESULT Start() = 0;
  /// Asks the daemon to stop and waits until it is gone. S_OK, or a failure code (not
  /// running, timed out, no right to signal it).
  virtual HRESULT Stop() = 0;
};

/// The pid-file backend: launches `paths.program` detached and signals it.
std::unique_ptr<ServiceControl> MakePidFileServiceControl(const ServiceControlPaths& paths,
                                                          const ServiceControlTiming& timing = {});

/// The systemd backend: systemctl on kServiceUnitName.
std::unique_ptr<ServiceControl> MakeSystemdServiceControl(const ServiceControlTiming& timing = {});

/// True when `systemctl is-enabled telvane3.service` succeeds.
bool SystemdUnitEnabled();

/// The backend for this machine: systemd when the unit is enabled, else the pid file.
std::unique_ptr<ServiceControl> SelectServiceControl(const ServiceControlPaths& paths,
                                                     const ServiceControlTiming& timing = {});

/// The daemon's state through the backend for this machine.
ServiceState QueryServiceState(const ServiceControlPaths& paths);

/// Starts the daemon through the backend for this machine (see ServiceControl::Start).
HRESULT StartService(const ServiceControlPaths& paths, const ServiceControlTiming& timing = {});

/// Stops the daemon through the backend for this machine (see ServiceControl::Stop).
HRESULT StopService(const ServiceControlPaths& paths, const ServiceControlTiming& timing = {});
