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
  std::filesystem::path pid_file;       // held by the running daemon; empty when none is known
  std::filesystem::path log_file;       // the detached daemon's standard output and error
  std::vector<std::string> run_arguments;  // passed after "run"
};

/// How often and how long start and stop look for the state they asked for.
struct ServiceControlTiming {
  std::chrono::milliseconds poll_interval{100};
  std::chrono::milliseconds timeout{10000};
};

/// What the default pid file and log depend on: whether the process runs as root and the
/// folders its environment names. systemd names the unit's folders in RUNTIME_DIRECTORY and
/// LOGS_DIRECTORY (its RuntimeDirectory= and LogsDirectory=); a login session names the
/// user's runtime folder in XDG_RUNTIME_DIR.
struct ServiceEnvironment {
  bool root = false;
  std::string runtime_directory;  // $RUNTIME_DIRECTORY
  std::string xdg_runtime_dir;    // $XDG_RUNTIME_DIR
  std::string logs_directory;     // $LOGS_DIRECTORY
  std::string xdg_state_home;     // $XDG_STATE_HOME
  std::string home;               // $HOME
};

/// This process's ServiceEnvironment.
ServiceEnvironment CurrentServiceEnvironment();

/// The pid file telvane3.pid in the first of: $RUNTIME_DIRECTORY; /run/telvane for root (the
/// folder the unit's RuntimeDirectory= makes); $XDG_RUNTIME_DIR. Empty when none applies: a
/// pid file in a folder every user may write to could be planted or removed by any of them,
/// so such a daemon needs the PidFile setting instead.
std::filesystem::path DefaultPidFile(const ServiceEnvironment& environment);

/// The log gateway.log in the first of: $LOGS_DIRECTORY; /var/log/telvane for root (the
/// unit's LogsDirectory=); $XDG_STATE_HOME/telvane, ~/.local/state/telvane.
std::filesystem::path DefaultLogFile(const ServiceEnvironment& environment);

/// The standard paths: the program TelvaneGateway beside the calling program, then
/// DefaultPidFile and DefaultLogFile for this process. The pid file may be empty.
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

/// The pid-file backend: launches `paths.program` detached and signals it. A pid file of
/// another user is never acted on: Query says Other, Start and Stop return the access-denied
/// code without launching or signalling anything.
std::unique_ptr<ServiceControl> MakePidFileServiceControl(const ServiceControlPaths& paths,
                                                          const ServiceControlTiming& timing = {});

/// The systemd backend: systemctl on kServiceUnitName.
std::unique_ptr<ServiceControl> MakeSystemdServiceControl(const ServiceControlTiming& timing = {});

/// True when `systemctl is-enabled telvane3.service` succeeds.
bool SystemdUnitEnabled();
