// The pid-file backend of the service control: the daemon is launched detached, its pid
// file tells whether it runs, SIGTERM stops it.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/pid_file.h"
#include "platform/service_control.h"
#include "platform/service_control_poll.h"
#include "platform/win_error.h"

extern char** environ;

namespace {

constexpr char kDaemonCommand[] = "run";
constexpr char kNullDevice[] = "/dev/null";
constexpr mode_t kLogFileMode = 0640;
// Signals whose handling the daemon must start from scratch, whatever its launcher did.
constexpr int kDefaultSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT};

/// posix_spawn's file actions and attributes, destroyed with the object.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }

  /// Standard input from /dev/null, standard output and error appended to `log_file`. A
  /// symbolic link at the log's name fails the launch: root's log folder is the unit's
  /// LogsDirectory, which the service user owns and could plant a link to any file in.
  void RedirectStreams(const std::filesystem::path& log_file) {
    ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, log_file.c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, kLogFileMode);
    ::posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
  }

  /// A session of its own (no controlling terminal), no blocked signals, default handlers.
  void Detach() {
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : kDefaultSignals) sigaddset(&defaults, signal_number);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

/// Launches `program run arguments...` detached; `child` receives its id.
HRESULT LaunchDetached(const ServiceControlPaths& paths, pid_t* child) {
  std::error_code ignored;  // a missing folder shows as the spawn's own failure below
  std::filesystem::create_directories(paths.log_file.parent_path(), ignored);
  SpawnSetup setup;
  setup.RedirectStreams(paths.log_file);
  setup.Detach();

  std::vector<std::string> argv{paths.program.string(), kDaemonCommand};
  argv.insert(argv.end(), paths.run_arguments.begin(), paths.run_arguments.end());
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  const int rc = ::posix_spawn(child, args[0], setup.actions(), setup.attributes(), args.data(), environ);
  return rc == 0 ? S_OK : HResultFromErrno(rc);
}

/// True when our child `pid` has ended (and reaps it).
bool ChildEnded(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; }

/// True when process `pid` no longer exists; reaps it if it was our child.
bool ProcessGone(pid_t pid) { return ChildEnded(pid) || (::kill(pid, 0) != 0 && errno == ESRCH); }

class PidFileServiceControl final : public ServiceControl {
 public:
  PidFileServiceControl(ServiceControlPaths paths, ServiceControlTiming timing)
      : paths_(std::move(paths)), timing_(timing) {}

  ServiceState Query() override {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(paths_.program, ec)) return ServiceState::NotInstalled;
    const PidFileReading reading = ReadPidFile(paths_.pid_file);
    // Another user's file tells nothing we may rely on, either way.
    if (reading.foreign_owner) return ServiceState::Other;
    return reading.holder ? ServiceState::Running : ServiceState::Stopped;
  }

  HRESULT Start() override {
    if (ForeignPidFile()) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    if (const HRESULT refused = CheckStartAllowed(Query()); refused != S_FALSE) return refused;
    pid_t child = 0;
    if (const HRESULT hr = LaunchDetached(paths_, &child); FAILED(hr)) return hr;
    bool ended = false;
    const bool settled = PollUntil(timing_, [&] {
      if (RunningPid()) return true;
      ended = ChildEnded(child);
      return ended;
    });
    if (!settled) return HRESULT_FROM_WIN32(ERROR_SERVICE_REQUEST_TIMEOUT);
    return ended ? HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED) : S_OK;
  }

  HRESULT Stop() override {
    // Its owner could have written into it the id of any process we may signal.
    if (ForeignPidFile()) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    if (const HRESULT refused = CheckStopAllowed(Query()); refused != S_FALSE) return refused;
    // A daemon still starting holds its pid file before it has written its id into it.
    std::optional<pid_t> holder;
    PollUntil(timing_, [&] { return !(holder = RunningPid()) || *holder > 0; });
    if (!holder) return HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE);
    const pid_t pid = *holder;
    if (pid == 0) return HRESULT_FROM_WIN32(ERROR_SERVICE_REQUEST_TIMEOUT);
    if (::kill(pid, SIGTERM) != 0) return HResultFromErrno(errno);
    if (!PollUntil(timing_, [&] { return ProcessGone(pid); }))
      return HRESULT_FROM_WIN32(ERROR_SERVICE_REQUEST_TIMEOUT);
    return S_OK;
  }

 private:
  bool ForeignPidFile() const { return ReadPidFile(paths_.pid_file).foreign_owner.has_value(); }

  /// The holder of our own pid file; another user's file counts as held by nobody.
  std::optional<pid_t> RunningPid() const {
    const PidFileReading reading = ReadPidFile(paths_.pid_file);
    return reading.foreign_owner ? std::nullopt : reading.holder;
  }

  ServiceControlPaths paths_;
  ServiceControlTiming timing_;
};

}  // namespace

std::unique_ptr<ServiceControl> MakePidFileServiceControl(const ServiceControlPaths& paths,
                                                          const ServiceControlTiming& timing) {
  return std::make_unique<PidFileServiceControl>(paths, timing);
}
