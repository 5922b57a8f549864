// The systemd backend of the service control: where the unit is installed and enabled,
// systemd owns the daemon and systemctl is asked for everything.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service_control.h"
#include "platform/service_control_poll.h"
#include "platform/unique_fd.h"
#include "platform/win_error.h"

// Controls the daemon through systemctl. Each Query spawns `systemctl is-active` and maps the
// first line of its output through kActiveStates. Start and Stop first pass Query's state through
// the shared CheckStartAllowed or CheckStopAllowed, then queue a non-blocking systemctl job, then
// poll Query with PollUntil until the wanted state appears or the timeout passes. RunSystemctl is
// the single path to the tool for all of them and for SystemdUnitEnabled.
extern char** environ;

namespace {

constexpr char kSystemctl[] = "systemctl";

struct CommandOutput {
  int exit_code = -1;  // -1: did not run or did not end normally
  std::string out;
};

/// What `systemctl is-active` prints, mapped onto the service states.
struct ActiveStateRow {
  std::string_view text;
  ServiceState state;
};

// Any text not in this table, including the empty output of a systemctl that could not run, maps
// to NotInstalled.
constexpr ActiveStateRow kActiveStates[] = {
    {"active", ServiceState::Running},         {"reloading", ServiceState::Running},
    {"inactive", ServiceState::Stopped},       {"failed", ServiceState::Stopped},
    {"activating", ServiceState::Other},       {"deactivating", ServiceState::Other},
    {"maintenance", ServiceState::Other},      {"refreshing", ServiceState::Other},
};

/// Reads `fd` to its end.
std::string ReadAll(int fd) {
  std::string text;
  std::array<char, 512> buffer{};
  ssize_t n = 0;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) text.append(buffer.data(), static_cast<std::size_t>(n));
  return text;
}

/// Runs systemctl with `args` (no shell), collecting its standard output.
CommandOutput RunSystemctl(std::vector<std::string> args) {
  CommandOutput result;
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of other spawned programs; the adddup2 onto standard output
  // gives systemctl a copy without the flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, write_end.Get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  args.insert(args.begin(), kSystemctl);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks systemctl up on the PATH of the calling process.
  const int rc = ::posix_spawnp(&pid, kSystemctl, &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or ReadAll would never see end of file
  // and would block after systemctl exits.
  write_end.Reset();
  if (rc != 0) return result;

  result.out = ReadAll(read_end.Get());
  int status = 0;
  // A failed wait or an exit by signal leaves exit_code at -1.
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

/// The state word of `systemctl is-active` output (its first line).
ServiceState StateFromActiveText(std::string_view text) {
  // Only the first line is compared, and as a whole, so "active\n" matches "active" but "active
  // extra" does not.
  text = text.substr(0, text.find('\n'));
  const auto row = std::find_if(std::begin(kActiveStates), std::end(kActiveStates),
                                [&](const ActiveStateRow& r) { return r.text == text; });
  return row == std::end(kActiveStates) ? ServiceState::NotInstalled : row->state;
}

class SystemdServiceControl final : public ServiceControl {
 public:
  explicit SystemdServiceControl(ServiceControlTiming timing) : timing_(timing) {}

  ServiceState Query() override { return StateFromActiveText(RunSystemctl({"is-active", kServiceUnitName}).out); }

  HRESULT Start() override {
    if (const HRESULT refused = CheckStartAllowed(Query()); refused != S_FALSE) return refused;
    // With --no-block, systemctl returns once the job is queued, and WaitFor does the waiting; a
    // unit that ends up "failed" reads as Stopped, so its start ends in the timeout code.
    if (RunSystemctl({"start", "--no-block", kServiceUnitName}).exit_code != 0) return E_FAIL;
    return WaitFor(ServiceState::Running);
  }

  HRESULT Stop() override {
    if (const HRESULT refused = CheckStopAllowed(Query()); refused != S_FALSE) return refused;
    if (RunSystemctl({"stop", "--no-block", kServiceUnitName}).exit_code != 0) return E_FAIL;
    return WaitFor(ServiceState::Stopped);
  }

 private:
  HRESULT WaitFor(ServiceState wanted) {
    // Each poll spawns a new `systemctl is-active`.
    if (PollUntil(timing_, [&] { return Query() == wanted; })) return S_OK;
    return HRESULT_FROM_WIN32(ERROR_SERVICE_REQUEST_TIMEOUT);
  }

  ServiceControlTiming timing_;
};

}  // namespace

// A spawn failure leaves exit_code at -1, which reads as not enabled.
bool SystemdUnitEnabled() { return RunSystemctl({"is-enabled", kServiceUnitName}).exit_code == 0; }

std::unique_ptr<ServiceControl> MakeSystemdServiceControl(const ServiceControlTiming& timing) {
  return std::make_unique<SystemdServiceControl>(timing);
}
