#include "testsupport/postgres_cluster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "testsupport/orphan_guard.h"
#include "testsupport/run_process.h"
#include "testsupport/wait_until.h"

namespace telvane::test {
namespace {

constexpr const char* kServerUser = "postgres";
constexpr const char* kHost = "127.0.0.1";
constexpr const char* kInstallRoot = "/usr/lib/postgresql";
constexpr const char* kFolderPattern = "/tmp/telvane-pg-XXXXXX";
constexpr const char* kUserSwitch[] = {"/usr/sbin/runuser", "-u", kServerUser, "--"};
constexpr int kPortAttempts = 5;
constexpr auto kStartDeadline = std::chrono::seconds(30);
constexpr std::size_t kLogTailLines = 20;
// What the server logs when another process took its port, and when it quits.
constexpr std::string_view kPortTakenLine = "could not create any TCP/IP sockets";
constexpr std::string_view kShutDownLine = "database system is shut down";

// Settings for a server that starts and writes fast, since its data may be lost at any
// time, and is reachable from this machine only.
struct Setting {
  std::string_view name;
  std::string_view value;
};
constexpr Setting kSettings[] = {
    {"listen_addresses", "'127.0.0.1'"}, {"max_connections", "300"},
    {"fsync", "off"},                    {"full_page_writes", "off"},
    {"synchronous_commit", "off"},
};

/// Whether the server programs must run under the server's own account: the server
/// refuses to run as root.
bool RunningAsRoot() { return geteuid() == 0; }

/// Returns the "bin" folder of the newest server under /usr/lib/postgresql/<version>.
std::filesystem::path FindServerPrograms() {
  std::filesystem::path newest;
  int newest_version = -1;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kInstallRoot, error)) {
    const std::string name = entry.path().filename().string();
    int version = -1;
    std::from_chars(name.data(), name.data() + name.size(), version);
    if (version > newest_version && std::filesystem::exists(entry.path() / "bin" / "initdb")) {
      newest_version = version;
      newest = entry.path() / "bin";
    }
  }
  if (newest.empty()) throw std::runtime_error("no PostgreSQL server found under /usr/lib/postgresql");
  return newest;
}

/// Makes the cluster's temporary folder, owned by the server's account when we are root.
std::filesystem::path MakeFolder() {
  std::string pattern = kFolderPattern;
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp for the PostgreSQL cluster failed");
  if (!RunningAsRoot()) return pattern;
  const passwd* account = getpwnam(kServerUser);
  if (!account || chown(pattern.c_str(), account->pw_uid, account->pw_gid) != 0) {
    rmdir(pattern.c_str());
    throw std::runtime_error("cannot hand the cluster folder to the \"postgres\" system user");
  }
  return pattern;
}

/// Returns a TCP port on 127.0.0.1 that was free a moment ago (the kernel picks it).
std::uint16_t PickFreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket() failed while looking for a free port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool found = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(fd);
  if (!found) throw std::runtime_error("no free TCP port on 127.0.0.1");
  return ntohs(address.sin_port);
}

/// Prefixes `argv` with the switch to the server's account when we are root.
std::vector<std::string> AsServerUser(std::vector<std::string> argv) {
  if (!RunningAsRoot()) return argv;
  argv.insert(argv.begin(), std::begin(kUserSwitch), std::end(kUserSwitch));
  return argv;
}

/// Runs `argv` as the server's account; throws with what it printed when it fails.
void RunAsServerUser(std::vector<std::string> argv) {
  const std::string program = std::filesystem::path(argv.front()).filename().string();
  const ProcessResult result = RunProcess(AsServerUser(std::move(argv)));
  if (result.exit_code != 0)
    throw std::runtime_error(program + " failed (exit code " + std::to_string(result.exit_code) +
                             "): " + result.err + result.out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

/// Returns the last `lines` lines of `text`.
std::string Tail(const std::string& text, std::size_t lines) {
  std::size_t start = text.size();
  if (start == 0) return text;
  for (std::size_t seen = 0; seen <= lines && start > 0; ++seen) {
    start = text.rfind('\n', start - 1);
    if (start == std::string::npos) return text;
  }
  return text.substr(start + 1);
}

}  // namespace

PostgresCluster::PostgresCluster() : bin_(FindServerPrograms()), folder_(MakeFolder()), owner_(getpid()) {
  try {
    InitDb();
    Start();
  } catch (...) {
    Stop();
    throw;
  }
}

PostgresCluster::~PostgresCluster() {
  // A forked copy of this process (a death test) must leave the owner's server alone.
  if (getpid() == owner_) Stop();
}

PostgresCluster& PostgresCluster::Shared() {
  static PostgresCluster cluster;
  return cluster;
}

std::string PostgresCluster::Host() const { return kHost; }

std::string PostgresCluster::User() const { return kServerUser; }

std::string PostgresCluster::CreateDatabase() {
  std::string name = "telvane_test_" + std::to_string(++databases_made_);
  std::vector<std::string> argv = ClientArgs();
  argv.insert(argv.begin(), Program("createdb"));
  argv.push_back(name);
  RunAsServerUser(std::move(argv));
  return name;
}

void PostgresCluster::DropDatabase(const std::string& name) {
  std::vector<std::string> argv = ClientArgs();
  argv.insert(argv.begin(), {Program("dropdb"), "--force"});
  argv.push_back(name);
  RunAsServerUser(std::move(argv));
}

std::string PostgresCluster::Program(const char* name) const { return (bin_ / name).string(); }

std::string PostgresCluster::DataDir() const { return (folder_ / "data").string(); }

std::string PostgresCluster::LogPath() const { return (folder_ / "server.log").string(); }

std::vector<std::string> PostgresCluster::ClientArgs() const {
  return {"-h", kHost, "-p", std::to_string(port_), "-U", kServerUser};
}

void PostgresCluster::InitDb() {
  RunAsServerUser({Program("initdb"), "-D", DataDir(), "-A", "trust", "-U", kServerUser, "-E", "UTF8",
                   "--locale=C.UTF-8", "--no-sync", "--no-instructions"});
  WriteSettings();
}

void PostgresCluster::WriteSettings() const {
  std::ofstream config(DataDir() + "/postgresql.conf", std::ios::app);
  for (const Setting& setting : kSettings) config << setting.name << " = " << setting.value << '\n';
  // Our own socket folder: the system's may not exist or belong to another server.
  config << "unix_socket_directories = '" << folder_.string() << "'\n";
  if (!config.flush()) throw std::runtime_error("cannot write the test cluster's postgresql.conf");
}

void PostgresCluster::Start() {
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    port_ = PickFreePort();
    std::filesystem::remove(LogPath());
    RunAsServerUser({Program("pg_ctl"), "start", "-W", "-D", DataDir(), "-l", LogPath(), "-o",
                     "-p " + std::to_string(port_)});
    if (WaitUntilReady() == StartOutcome::kReady) {
      const pid_t server = ServerPid();
      if (server <= 0) throw std::runtime_error("the test PostgreSQL server wrote no postmaster.pid");
      guard_ = std::make_unique<OrphanGuard>(server, folder_);
      return;
    }
  }
  throw std::runtime_error("the test PostgreSQL server found no free port:\n" + LogTail());
}

PostgresCluster::StartOutcome PostgresCluster::WaitUntilReady() const {
  StartOutcome outcome = StartOutcome::kReady;
  const bool settled = WaitUntil([&] {
    if (AcceptsConnections()) return true;
    const std::string log = ReadFile(LogPath());
    if (log.find(kPortTakenLine) != std::string::npos) {
      outcome = StartOutcome::kPortTaken;
      return true;
    }
    if (log.find(kShutDownLine) != std::string::npos)
      throw std::runtime_error("the test PostgreSQL server quit while starting:\n" + LogTail());
    return false;
  }, kStartDeadline);
  if (!settled) {
    throw std::runtime_error("the test PostgreSQL server did not accept connections in time:\n" + LogTail());
  }
  return outcome;
}

bool PostgresCluster::AcceptsConnections() const {
  // Asked through the socket in our own folder: an answer on the TCP port could come from
  // another server that took the port first.
  return RunProcess({Program("pg_isready"), "-q", "-h", folder_.string(), "-p", std::to_string(port_),
                     "-U", kServerUser, "-d", "postgres", "-t", "1"})
             .exit_code == 0;
}

std::string PostgresCluster::LogTail() const { return Tail(ReadFile(LogPath()), kLogTailLines); }

pid_t PostgresCluster::ServerPid() const {
  // The first line of postmaster.pid holds the postmaster's process id.
  std::ifstream file(DataDir() + "/postmaster.pid");
  pid_t pid = 0;
  file >> pid;
  return pid;
}

void PostgresCluster::Stop() noexcept {
  const ProcessResult stopped =
      RunProcess(AsServerUser({Program("pg_ctl"), "stop", "-m", "immediate", "-D", DataDir()}));
  if (stopped.exit_code != 0) {
    if (const pid_t pid = ServerPid(); pid > 0) kill(pid, SIGKILL);
  }
  guard_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace telvane::test
