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
constexpr char kRootPidFolder[] = "/run";
constexpr char kRootLogFile[] = "/var/log/telvane3.log";

/// The value of environment variable `name`, or `fallback` when it is unset or empty.
std::filesystem::path EnvPathOr(const char* name, const std::filesystem::path& fallback) {
  const char* value = ::getenv(name);
  return value && *value ? std::filesystem::path(value) : fallback;
}

std::filesystem::path HomeFolder() { return EnvPathOr("HOME", "/"); }

std::filesystem::path DefaultPidFile() {
  if (::geteuid() == 0) return std::filesystem::path(kRootPidFolder) / kPidFileName;
  if (const char* runtime = ::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::filesystem::path(runtime) / kPidFileName;
  return std::filesystem::temp_directory_path() / ("telvane3-" + std::to_string(::geteuid()) + ".pid");
}

std::filesystem::path DefaultLogFile() {
  if (::geteuid() == 0) return kRootLogFile;
  return EnvPathOr("XDG_STATE_HOME", HomeFolder() / ".local/state") / "telvane" / "gateway.log";
}

}  // namespace

ServiceControlPaths DefaultServiceControlPaths() {
  ServiceControlPaths paths;
  paths.program = ProgramPath().parent_path() / kProgramName;
  paths.pid_file = DefaultPidFile();
  paths.log_file = DefaultLogFile();
  return paths;
}

bool PollUntil(const ServiceControlTiming& timing, const std::function<bool()>& done) {
  const auto deadline = SteadyNow() + timing.timeout;
  while (!done()) {
    if (SteadyNow() >= deadline) return false;
    std::this_thread::sleep_for(timing.poll_interval);
  }
  return true;
}

HRESULT CheckStartAllowed(ServiceState state) {
  if (state == ServiceState::NotInstalled) return HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST);
  if (state == ServiceState::Stopped) return S_FALSE;
  return HRESULT_FROM_WIN32(ERROR_SERVICE_ALREADY_RUNNING);
}

HRESULT CheckStopAllowed(ServiceState state) {
  if (state == ServiceState::NotInstalled) return HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST);
  if (state == ServiceState::Stopped) return HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE);
  return S_FALSE;
}

std::unique_ptr<ServiceControl> SelectServiceControl(const ServiceControlPaths& paths,
                                                     const ServiceControlTiming& timing) {
  if (SystemdUnitEnabled()) return MakeSystemdServiceControl(timing);
  return MakePidFileServiceControl(paths, timing);
}

ServiceState QueryServiceState(const ServiceControlPaths& paths) {
  return SelectServiceControl(paths)->Query();
}

HRESULT StartService(const ServiceControlPaths& paths, const ServiceControlTiming& timing) {
  return SelectServiceControl(paths, timing)->Start();
}

HRESULT StopService(const ServiceControlPaths& paths, const ServiceControlTiming& timing) {
  return SelectServiceControl(paths, timing)->Stop();
}
