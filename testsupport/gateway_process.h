// The whole gateway as real processes for end-to-end tests: TelvaneGateway running in the
// foreground as a child, TelvaneDeviceSim on pseudo-terminals or TCP ports, a fresh SQLite
// configuration database made by the gateway's own init-db, and the plug-ins registered in a
// private registry. Nothing here touches the user's own settings, and every process started
// is ended when its owner goes, also when the test process itself dies.
//
// The including target defines TELVANE_GATEWAY_PROGRAM, TELVANE_DEVICE_SIM and
// TELVANE_MODEM_PLUGIN (see gateway/CMakeLists.txt). No GoogleTest here: failures come back
// as false with GatewayBed::Problem(), so benchmarks can use the bed as well.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "agentframe/serial_port_path.h"
#include "db/config_schema.h"
#include "db/db_connection.h"
#include "db/db_error.h"
#include "db/sql_query.h"
#include "platform/hresult.h"
#include "platform/registry.h"
#include "platform/shared_library.h"
#include "platform/unique_fd.h"
#include "testsupport/child_process.h"
#include "testsupport/odbc_test_environment.h"
#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait_until.h"

namespace gateway_test {

using namespace std::chrono_literals;

/// The class identifier of the AT phone agent in TelvaneModem.so.
inline constexpr char kModemClass[] = "{3E9879F3-9C54-4E2D-8967-557C8CC08A79}";
/// The password of the administrator "SMS" of every bed's database.
inline constexpr char kAdminPassword[] = "e2e-admin-pw";
/// The answer silence the AT phone agent waits for, shortened for the simulator (ms).
inline constexpr std::uint32_t kTestLinkSilence = 30;

/// A TCP port on 127.0.0.1 that nobody listens on at the moment of the call; 0 on failure.
inline int FreePort() {
  const UniqueFd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!socket_fd.Valid() ||
      ::bind(socket_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

/// The whole text of `file`; empty when it does not exist.
inline std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The lines of `file` that contain `needle`.
inline std::vector<std::string> LinesWith(const std::filesystem::path& file, std::string_view needle) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  return lines;
}

/// A program of the build run as a child with standard output and error appended to
/// `output` and standard input from /dev/null; should the test process die first, a watcher
/// stops it and removes `guarded_folder`. nullptr when `output` cannot be opened.
inline std::unique_ptr<telvane::test::ChildProcess> StartLogged(const std::vector<std::string>& args,
                                                                const std::filesystem::path& output,
                                                                const std::filesystem::path& guarded_folder) {
  const UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const UniqueFd log(::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!input.Valid() || !log.Valid()) return nullptr;
  return std::make_unique<telvane::test::ChildProcess>(
      args, telvane::test::ChildStreams{.input = input.Get(), .output = log.Get(), .error = log.Get()},
      guarded_folder);
}

enum class SimLink { Pty, Tcp };

/// One TelvaneDeviceSim playing a GSM modem. Its event log (JSON lines) survives restarts.
class SimDevice {
 public:
  /// A simulator in `folder` (its link, log, spool and output live there) reached by the
  /// agent as `port_name` (pty) or on a port of its own choosing (tcp); `extra` options are
  /// given on every start.
  SimDevice(SimLink link, std::filesystem::path folder, std::string port_name,
            std::filesystem::path guarded_folder, std::vector<std::string> extra)
      : link_(link), folder_(std::move(folder)), port_name_(std::move(port_name)),
        guarded_folder_(std::move(guarded_folder)), extra_(std::move(extra)) {
    std::filesystem::create_directories(folder_ / "spool");
  }

  /// Starts the simulator (again, on the same link or port) and waits until it serves.
  bool Start() {
    std::filesystem::remove(Output());
    std::vector<std::string> args = {TELVANE_DEVICE_SIM, "--device", "gsm", "--log", Log().string(),
                                     "--spool", Spool().string(), "--report-delay", "50"};
    if (link_ == SimLink::Pty) {
      args.insert(args.end(), {"--pty", PtyLink().string()});
    } else {
      args.insert(args.end(), {"--tcp", std::to_string(tcp_port_)});
    }
    args.insert(args.end(), extra_.begin(), extra_.end());
    process_ = StartLogged(args, Output(), guarded_folder_);
    // The simulator announces where it serves once it does: "GSM modem on ADDRESS".
    constexpr std::string_view kServing = "GSM modem on ";
    constexpr std::string_view kTcpAddress = "127.0.0.1:";
    std::string output;
    if (!process_ || !process_->Started() || !telvane::test::WaitUntil([&] {
          output = ReadWholeFile(Output());
          return output.find(kServing) != std::string::npos;
        }, 10s)) {
      return false;
    }
    const std::string address = output.substr(output.find(kServing) + kServing.size());
    if (address.starts_with(kTcpAddress)) tcp_port_ = std::atoi(address.c_str() + kTcpAddress.size());
    return true;
  }

  /// Ends the simulator at once, as a pulled cable would.
  void Kill() {
    process_.reset();  // its owner kills it
    if (link_ == SimLink::Pty) std::filesystem::remove(PtyLink());  // a killed simulator leaves it
  }

  /// The SMSAGENT document that connects the AT phone agent to this simulator.
  std::string AgentConfig() const {
    if (link_ == SimLink::Pty) return "<SMSAGENT port=\"" + port_name_ + "\" port_speed=\"115200\"/>";
    return "<SMSAGENT port=\"TCP/IP\" ip=\"127.0.0.1\" ipport=\"" + std::to_string(tcp_port_) + "\"/>";
  }

  /// The JSON lines the simulator logged for `event` ("submit_accepted", "client_connected").
  std::vector<std::string> Events(std::string_view event) const {
    return LinesWith(Log(), "\"event\":\"" + std::string(event) + "\"");
  }
  int Count(std::string_view event) const { return static_cast<int>(Events(event).size()); }

  /// Lets a message from `sender` with the UTF-8 `text` arrive. Spool files are written
  /// under a hidden name, then renamed, so the simulator never reads half a file.
  void Receive(std::string_view sender, std::string_view text) {
    WriteSpoolFile("sms", std::string(sender) + "\n" + std::string(text));
  }
  /// Lets the SMS-DELIVER PDU `hex` arrive (one part of a long message, for instance).
  void ReceivePdu(std::string_view hex) { WriteSpoolFile("pdu", std::string(hex)); }

  const std::string& PortName() const { return port_name_; }
  std::filesystem::path PtyLink() const { return folder_ / "tty"; }
  std::filesystem::path Log() const { return folder_ / "events.jsonl"; }
  std::filesystem::path Spool() const { return folder_ / "spool"; }
  std::filesystem::path Output() const { return folder_ / "output.txt"; }

 private:
  void WriteSpoolFile(std::string_view extension, const std::string& content) {
    const std::string name = "in" + std::to_string(++spooled_) + "." + std::string(extension);
    std::ofstream(Spool() / ("." + name), std::ios::binary) << content;
    std::filesystem::rename(Spool() / ("." + name), Spool() / name);
  }

  SimLink link_;
  std::filesystem::path folder_;
  std::string port_name_;
  std::filesystem::path guarded_folder_;
  std::vector<std::string> extra_;
  int tcp_port_ = 0;
  int spooled_ = 0;
  std::unique_ptr<telvane::test::ChildProcess> process_;
};

/// Times of the gateway's settings file, short for tests (seconds, as the file takes them).
struct GatewayTimings {
  std::string poll_interval = "0.2";
  std::string retry_pause = "0.3";
};

/// A private world for the gateway: temporary folder, registry, odbc.ini and database.
class GatewayBed {
 public:
  GatewayBed() = default;
  GatewayBed(const GatewayBed&) = delete;
  GatewayBed& operator=(const GatewayBed&) = delete;
  ~GatewayBed() {
    gateway_.reset();
    sims_.clear();
    db_.reset();
  }

  /// Creates the database with init-db (data source DataSource()), sets the agent's short
  /// answer silence, registers TelvaneModem and gives the client service a free port.
  /// False with Problem() set on failure.
  bool Prepare() {
    std::ofstream(dir_ / "admin.pw") << kAdminPassword << "\n";
    const ProcessResult init = Gateway({"init-db", "--sqlite", (dir_ / "telvane.db").string(), "--dsn",
                                        data_source_, "--admin-password-file", (dir_ / "admin.pw").string()});
    if (init.exit_code != 0) return Fail("init-db: " + init.out + init.err);
    if (registry::SetDword(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3", "LinkSilence",
                           kTestLinkSilence) != ERROR_SUCCESS) {
      return Fail("cannot set LinkSilence in the test registry");
    }
    client_port_ = FreePort();
    return RegisterPlugin(TELVANE_MODEM_PLUGIN) &&
           SetParam(reserved_thread::kNetwork, "TCPIPPort", std::to_string(client_port_));
  }

  /// Registers the plug-in library `file` in the bed's registry.
  bool RegisterPlugin(const std::filesystem::path& file) {
    std::string error;
    std::optional<SharedLibrary> plugin = SharedLibrary::Open(file, &error);
    if (!plugin) return Fail("cannot open " + file.string() + ": " + error);
    using EntryPoint = HRESULT (*)();
    const auto register_server = reinterpret_cast<EntryPoint>(plugin->Symbol("DllRegisterServer"));
    if (register_server == nullptr || register_server() != S_OK) return Fail("cannot register " + file.string());
    return true;
  }

  /// A started simulator, on a pseudo-terminal mapped to a port name "COMn" of its own, or
  /// on a TCP port. nullptr with Problem() set when it did not start.
  SimDevice* AddSim(SimLink link, std::vector<std::string> extra = {}) {
    const int number = static_cast<int>(sims_.size()) + 1;
    const std::string port_name = "COM" + std::to_string(20 + number);
    auto sim = std::make_unique<SimDevice>(link, dir_ / ("sim" + std::to_string(number)), port_name,
                                           dir_.path(), std::move(extra));
    if (link == SimLink::Pty &&
        registry::SetString(Hive::LocalMachine, kSerialPortsKey, port_name, sim->PtyLink().string()) !=
            ERROR_SUCCESS) {
      Fail("cannot map " + port_name);
      return nullptr;
    }
    if (!sim->Start()) {
      Fail("the simulator did not start: " + ReadWholeFile(sim->Output()));
      return nullptr;
    }
    sims_.push_back(std::move(sim));
    return sims_.back().get();
  }

  /// Adds a device of the AT phone agent with `agent_config` by `add-device` (its module in
  /// the default send and receive rules). Its thread ID, or 0 with Problem() set.
  int AddDevice(const std::string& name, const std::string& agent_config) {
    const ProcessResult added = Gateway({"add-device", "--dsn", data_source_, "--name", name, "--clsid",
                                         kModemClass, "--config", agent_config});
    const auto at = added.out.find("(thread ");
    if (added.exit_code != 0 || at == std::string::npos) {
      Fail("add-device: " + added.out + added.err);
      return 0;
    }
    return std::atoi(added.out.c_str() + at + std::string_view("(thread ").size());
  }

  /// Sets the parameter `name` of thread `thread` by `set-param`.
  bool SetParam(int thread, const std::string& name, const std::string& value) {
    const ProcessResult set = Gateway({"set-param", "--dsn", data_source_, "--thread", std::to_string(thread),
                                       "--name", name, "--value", value});
    return set.exit_code == 0 || Fail("set-param: " + set.out + set.err);
  }

  /// Runs TelvaneGateway with `args` to its end.
  ProcessResult Gateway(std::vector<std::string> args, const std::string& input = {}) const {
    args.insert(args.begin(), TELVANE_GATEWAY_PROGRAM);
    return RunProcess(args, input);
  }

  /// Starts `TelvaneGateway run` with the bed's settings file and `timings`, and waits until
  /// the service has started. Its output is appended to LogFile().
  bool StartGateway(const GatewayTimings& timings = {}) {
    std::ofstream(ConfigFile(), std::ios::trunc)
        << "DataSource = " << data_source_ << "\nPidFile = " << (dir_ / "gateway.pid").string()
        << "\nPollInterval = " << timings.poll_interval << "\nRetryPause = " << timings.retry_pause << "\n";
    const int started_before = CountLog("service: started on data source");
    gateway_ = StartLogged({TELVANE_GATEWAY_PROGRAM, "run", "--config", ConfigFile().string()}, LogFile(),
                           dir_.path());
    if (WaitForLog("service: started on data source", 30s, started_before + 1)) return true;
    return Fail("the gateway did not start:\n" + ReadWholeFile(LogFile()));
  }

  /// Stops the gateway with SIGTERM; its exit code, -1 when it had to be killed.
  int StopGateway() {
    const int code = gateway_ ? gateway_->Terminate(30s) : -1;
    gateway_.reset();
    return code;
  }

  /// Ends the gateway with SIGKILL: no stop tasks, no clean-up.
  void KillGateway() { gateway_.reset(); }

  bool GatewayRunning() { return gateway_ && gateway_->Running(); }

  /// True once the gateway's log holds at least `count` lines containing `text`.
  bool WaitForLog(std::string_view text, std::chrono::milliseconds limit = 30s, int count = 1) const {
    return telvane::test::WaitUntil([&] { return CountLog(text) >= count; }, limit);
  }
  int CountLog(std::string_view text) const { return static_cast<int>(LinesWith(LogFile(), text).size()); }
  std::string GatewayLog() const { return ReadWholeFile(LogFile()); }

  /// A connection of the test process to the bed's database (opened on first use).
  DbConnection& Db() {
    if (!db_) {
      DbError error;
      db_ = DbConnection::Open({data_source_, "", ""}, &error);
      if (!db_) Fail("cannot open " + data_source_ + ": " + DatabaseErrorText(error));
    }
    return *db_;
  }

  /// The number `statement` selects as its column N ("SELECT COUNT(*) AS N FROM ..."), -1
  /// when it fails.
  int64_t Number(std::string_view statement) {
    SqlQuery query(Db(), statement);
    DbError error;
    if (!query.Exec(&error) || !query.Next()) return -1;
    return query.Int64("N");
  }

  /// Waits until Number(`statement`) is `expected`.
  bool WaitForNumber(std::string_view statement, int64_t expected, std::chrono::milliseconds limit = 30s) {
    return telvane::test::WaitUntil([&] { return Number(statement) == expected; }, limit);
  }

  const std::string& Problem() const { return problem_; }
  const TempDir& Dir() const { return dir_; }
  const std::string& DataSource() const { return data_source_; }
  int ClientPort() const { return client_port_; }
  std::filesystem::path LogFile() const { return dir_ / "gateway.log"; }
  std::filesystem::path ConfigFile() const { return dir_ / "gateway.conf"; }

 private:
  static std::string NextDataSource() {
    static std::atomic<int> counter{0};
    return "TelvaneE2E_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  }

  bool Fail(std::string text) {
    problem_ = std::move(text);
    return false;
  }

  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
  telvane::test::OdbcTestEnvironment odbc_;
  ScopedEnv no_db_password_{"TELVANE_DB_PASSWORD", std::nullopt};
  ScopedEnv no_config_{"TELVANE_GATEWAY_CONFIG", std::nullopt};
  ScopedEnv config_home_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
  ScopedEnv data_home_{"XDG_DATA_HOME", (dir_ / "data").string()};
  std::string data_source_ = NextDataSource();
  int client_port_ = 0;
  std::string problem_;
  std::unique_ptr<DbConnection> db_;
  std::vector<std::unique_ptr<SimDevice>> sims_;
  std::unique_ptr<telvane::test::ChildProcess> gateway_;
};

}  // namespace gateway_test
