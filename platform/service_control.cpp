/*
 * Picks the default daemon, pid-file and log paths from the process's environment, and holds the
 * polling wait and the start and stop checks that both backends share. CurrentServiceEnvironment
 * takes a snapshot of root status and the environment variables. DefaultPidFile and DefaultLogFile
 * choose a folder from that snapshot in a fixed order, and DefaultServiceControlPaths combines
 * them with the program beside the caller.
 */
#include "platform/service_control.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/module_path.h"
#include "platform/service_control_poll.h"

namespace {

constexpr char kProgramName[] = "TelvaneGateway";
constexpr char kPidFileName[] = "telvane3.pid";
constexpr char kLogFileName[] = "gateway.log";
// The folders telvane3.service asks systemd for (RuntimeDirectory=, LogsDirectory=), so that
// root's commands find what the unit's daemon writes.
constexpr char kRootRuntimeFolder[] = "/run/telvane";
constexpr char kRootLogFolder[] = "/var/log/telvane";

/// The value of environment variable `name`; empty when it is unset.
std::string EnvText(const char* name) {
  // An unset variable and one set to an empty value both read as empty, so either falls through to
  // the next choice.
  const char* value = ::getenv(name);
  return value ? value : "";
}

/// The first folder of a systemd folder list ("a:b" when a directive names several).
std::filesystem::path FirstFolder(const std::string& list) { return list.substr(0, list.find(':')); }

}  // namespace

ServiceEnvironment CurrentServiceEnvironment() {
  // The initializers must follow ServiceEnvironment's field order, because the strings are filled
  // in by position.
  return {::geteuid() == 0,          EnvText("RUNTIME_DIRECTORY"), EnvText("XDG_RUNTIME_DIR"),
          EnvText("LOGS_DIRECTORY"), EnvText("XDG_STATE_HOME"),    EnvText("HOME")};
}

std::filesystem::path DefaultPidFile(const ServiceEnvironment& environment) {
  // A RUNTIME_DIRECTORY of "/run/a:/run/b" gives /run/a/telvane3.pid.
  if (!environment.runtime_directory.empty()) return FirstFolder(environment.runtime_directory) / kPidFileName;
  if (environment.root) return std::filesystem::path(kRootRuntimeFolder) / kPidFileName;
  if (!environment.xdg_runtime_dir.empty()) return std::filesystem::path(environment.xdg_runtime_dir) / kPidFileName;
  return {};
}

std::filesystem::path DefaultLogFile(const ServiceEnvironment& environment) {
  if (!environment.logs_directory.empty()) return FirstFolder(environment.logs_directory) / kLogFileName;
  if (environment.root) return std::filesystem::path(kRootLogFolder) / kLogFileName;
  // An empty HOME falls back to "/", so with no XDG_STATE_HOME the log becomes
  // /.local/state/telvane/gateway.log.
  const std::filesystem::path home = environment.home.empty() ? "/" : environment.home;
  const std::filesystem::path state =
      environment.xdg_state_home.empty() ? home / ".local/state" : std::filesystem::path(environment.xdg_state_home);
  return state / "telvane" / kLogFileName;
}

ServiceControlPaths DefaultServiceControlPaths() {
  const ServiceEnvironment environment = CurrentServiceEnvironment();
  ServiceControlPaths paths;
  paths.program = ProgramPath().parent_path() / kProgramName;
  paths.pid_file = DefaultPidFile(environment);
  paths.log_file = DefaultLogFile(environment);
  return paths;
}

bool PollUntil(const ServiceControlTiming& timing, const std::function<bool()>& done) {
  const auto deadline = SteadyNow() + timing.timeout;
  // done is called before the deadline is checked, so a state already reached returns true even
  // with a zero timeout; a sleep can run past the deadline by up to one interval.
  while (!done()) {
    if (SteadyNow() >= deadline) return false;
    std::this_thread::sleep_for(timing.poll_interval);
  }
  return true;
}

// S_FALSE means "go ahead" because it is a success code that no refusal uses; Running and Other
// are both refused as already running.
HRESULT CheckStartAllowed(ServiceState state) {
  if (state == ServiceState::NotInstalled) return HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST);
  if (state == ServiceState::Stopped) return S_FALSE;
  return HRESULT_FROM_WIN32(ERROR_SERVICE_ALREADY_RUNNING);
}

// Running and Other both let the stop go ahead; only NotInstalled and Stopped refuse it.
HRESULT CheckStopAllowed(ServiceState state) {
  if (state == ServiceState::NotInstalled) return HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST);
  if (state == ServiceState::Stopped) return HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE);
  return S_FALSE;
}
