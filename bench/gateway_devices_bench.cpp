// The gateway sending a queue of messages through 1, 2, 4 and 8 simulated GSM modems that
// answer at once: messages per second from the queue to the devices, the gateway's CPU time
// and its peak memory while it sends. The gateway runs in this process on an SQLite
// database; each modem is a TelvaneDeviceSim process on a pseudo-terminal, so the modems'
// own CPU is not in the figures. One send rule per modem (by number prefix) shares the queue
// out evenly, and the agents' answer silence is kLinkSilenceMs instead of one second.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agentframe/serial_port_path.h"
#include "bench/gateway_bench_support.h"
#include "gateway/store/config_loader.h"
#include "gateway/runtime/gateway_runtime.h"
#include "gateway/store/message_store.h"
#include "platform/registry.h"
#include "platform/shared_library.h"
#include "platform/unique_fd.h"
#include "configdb/device_store.h"
#include "configdb/rule_store.h"
#include "testsupport/child_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kQueuedMessages = 200;
constexpr std::uint32_t kLinkSilenceMs = 10;
constexpr int32_t kAdministrator = 1;
constexpr char kModemClass[] = "{3E9879F3-9C54-4E2D-8967-557C8CC08A79}";
constexpr char kProductKey[] = "Software\\ZERODOR\\TELVANE.3";
constexpr char kSilenceValue[] = "LinkSilence";
// Reports would add receive work that does not belong to the figure.
constexpr char kNoReports[] = "3600000";
constexpr auto kStartLimit = 5s;
constexpr auto kSendLimit = 120s;
constexpr auto kPollStep = 10ms;
constexpr double kKiBPerMiB = 1024.0;
constexpr char kPendingCount[] =
    "SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS=0 OR (PROCESS=1 AND HANDLE=-1)";
constexpr char kAcceptedCount[] = "SELECT COUNT(*) AS N FROM SMS_OUT WHERE HANDLE<>-1";

/// The port name of modem `k` (from 1).
std::string PortName(int k) { return "COM" + std::to_string(k); }

/// The number prefix that modem `k`'s send rule takes.
std::string PrefixOf(int k) { return "+7900" + std::to_string(k); }

/// TelvaneDeviceSim playing a GSM modem on a pseudo-terminal linked at `link`, its output
/// discarded. Killed when destroyed.
class ModemProcess {
 public:
  explicit ModemProcess(const std::filesystem::path& link)
      : link_(link), discard_(::open("/dev/null", O_WRONLY | O_CLOEXEC)),
        process_({TELVANE_DEVICE_SIM, "--device", "gsm", "--pty", link.string(), "--latency", "0",
                  "--report-delay", kNoReports},
                 {.output = discard_.Get(), .error = discard_.Get()}) {}
  ModemProcess(const ModemProcess&) = delete;
  ModemProcess& operator=(const ModemProcess&) = delete;
  ~ModemProcess() {
    if (!process_.Started()) return;
    process_.Kill();
    std::filesystem::remove(link_);  // a killed simulator cannot remove its link
  }

  /// True once the pseudo-terminal's link exists.
  bool Ready() const {
    return process_.Started() && telvane::test::WaitUntil([&] {
             return std::filesystem::exists(std::filesystem::symlink_status(link_));
           }, kStartLimit);
  }

 private:
  std::filesystem::path link_;
  UniqueFd discard_;
  telvane::test::ChildProcess process_;
};

/// Throws std::runtime_error with `what` unless `done`.
void Require(bool done, const std::string& what) {
  if (!done) throw std::runtime_error(what);
}

/// Maps COM1..COMn to the modems' links, shortens the answer silence and registers
/// TelvaneModem.so, all in the (temporary) machine registry.
void PrepareRegistry(const std::vector<std::filesystem::path>& links) {
  for (std::size_t i = 0; i < links.size(); ++i) {
    Require(registry::SetString(Hive::LocalMachine, kSerialPortsKey, PortName(static_cast<int>(i + 1)),
                                links[i].string()) == ERROR_SUCCESS,
            "cannot map a port");
  }
  Require(registry::SetDword(Hive::LocalMachine, kProductKey, kSilenceValue, kLinkSilenceMs) == ERROR_SUCCESS,
          "cannot set LinkSilence");
  std::string error;
  std::optional<SharedLibrary> plugin = SharedLibrary::Open(TELVANE_MODEM_PLUGIN, &error);
  Require(plugin.has_value(), error);
  using EntryPoint = HRESULT (*)();
  const auto register_server = reinterpret_cast<EntryPoint>(plugin->Symbol("DllRegisterServer"));
  Require(register_server != nullptr && register_server() == S_OK, "TelvaneModem.so did not register");
}

/// Adds modem `k` as a device on port COMk, with a send rule of its own that gives it the
/// administrator's messages to numbers starting with PrefixOf(k).
void AddModem(DbConnection& db, int k) {
  DeviceRecord device;
  device.name = "Modem " + std::to_string(k);
  device.class_id = kModemClass;
  device.parameters = "<SMSAGENT port=\"" + PortName(k) + "\" port_speed=\"115200\"/>";
  device.positions = NewDevicePositions(1);
  int thread_id = 0;
  DbError error;
  Require(CreateDevice(db, device, DefaultRuleChoice{.receive = true, .send = false}, &thread_id, &error) ==
              SaveResult::kSaved,
          DatabaseErrorText(error));
  std::vector<DeviceTreeModule> modules;
  Require(LoadDeviceModules(db, thread_id, &modules, &error) && !modules.empty(), DatabaseErrorText(error));
  SendRuleRecord rule;
  rule.name = device.name;
  rule.prefix = PrefixOf(k);
  RuleModule module;
  module.id = modules.front().id;
  rule.lists.modules.push_back(module);
  UserEntry user;
  user.id = kAdministrator;
  rule.lists.users.push_back(user);
  int rule_id = 0;
  Require(SaveSendRule(db, 0, rule, &rule_id, &error) == SaveResult::kSaved, DatabaseErrorText(error));
}

/// Queues `count` messages, shared out among `modems` by their numbers' prefixes.
void Enqueue(DbConnection& db, int count, int modems) {
  std::vector<OutgoingMessage> messages(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    OutgoingMessage& message = messages[static_cast<std::size_t>(i)];
    message.user_id = kAdministrator;
    message.phone = PrefixOf(1 + i % modems) + std::to_string(100000 + i);
    message.text = "Benchmark message " + std::to_string(i);
  }
  DbError error;
  Require(MessageStore(db).Enqueue(messages, &error), DatabaseErrorText(error));
}

/// The gateway over a fresh database with `modems` simulated modems, each connected and
/// warmed up with one message sent.
class GatewayWithModems {
 public:
  explicit GatewayWithModems(int modems) : modems_(modems) {
    std::vector<std::filesystem::path> links;
    for (int k = 1; k <= modems; ++k) {
      links.push_back(database_.Folder() / ("modem" + std::to_string(k)));
      processes_.push_back(std::make_unique<ModemProcess>(links.back()));
      Require(processes_.back()->Ready(), "the simulator did not start");
    }
    PrepareRegistry(links);
    for (int k = 1; k <= modems; ++k) AddModem(database_.Db(), k);
    GatewayConfig config;
    DbError error;
    Require(LoadGatewayConfig(database_.Db(), &config, &error), DatabaseErrorText(error));
    config.parameters.tcpip_port = 0;  // the client service, idle here, on any free port
    GatewayOptions options;
    options.client_listen_address = "127.0.0.1";
    gateway_bench::ReleaseFreedHeap();
    resident_before_kib_ = gateway_bench::ResidentKiB();
    runtime_ = std::make_unique<GatewayRuntime>(std::move(config), database_.Settings(), log_, options);
    Require(runtime_->Start(&error), DatabaseErrorText(error));
    Enqueue(database_.Db(), modems, modems);
    runtime_->WakeSenders();
    Require(AwaitQueueEmpty(nullptr), "the modems did not take the first messages");
  }

  /// Waits until no message waits for a device or for its answer, keeping the highest
  /// resident set seen in `*peak_kib` (when given). False after kSendLimit.
  bool AwaitQueueEmpty(long* peak_kib) {
    const auto deadline = Clock::now() + kSendLimit;
    while (Clock::now() < deadline) {
      if (peak_kib != nullptr) *peak_kib = std::max(*peak_kib, gateway_bench::ResidentKiB());
      if (gateway_bench::Count(database_.Db(), kPendingCount) == 0) return true;
      std::this_thread::sleep_for(kPollStep);
    }
    return false;
  }

  /// Queues `count` messages and wakes the devices.
  void Queue(int count) {
    Enqueue(database_.Db(), count, modems_);
    runtime_->WakeSenders();
  }

  /// Messages the devices accepted so far.
  long long Accepted() { return gateway_bench::Count(database_.Db(), kAcceptedCount); }
  long ResidentBeforeKiB() const { return resident_before_kib_; }

 private:
  int modems_;
  TempDir registry_folder_;
  ScopedTestRegistry registry_{registry_folder_.path().string()};
  gateway_bench::BenchDatabase database_{DbEngine::SQLite};
  std::vector<std::unique_ptr<ModemProcess>> processes_;
  GatewayLog log_;  // warnings and errors only, to standard error
  long resident_before_kib_ = 0;
  std::unique_ptr<GatewayRuntime> runtime_;  // stopped before the modems go
};

void BM_GatewaySendsThroughModems(benchmark::State& state) {
  const int modems = static_cast<int>(state.range(0));
  std::unique_ptr<GatewayWithModems> gateway;
  try {
    gateway = std::make_unique<GatewayWithModems>(modems);
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
    return;
  }
  const long long accepted_before = gateway->Accepted();
  long peak_kib = 0;
  double cpu_seconds = 0;
  double wall_seconds = 0;
  for (auto _ : state) {
    const double process_cpu = gateway_bench::ProcessCpuSeconds();
    const double own_cpu = gateway_bench::ThreadCpuSeconds();
    const auto started = Clock::now();
    gateway->Queue(kQueuedMessages);
    const bool emptied = gateway->AwaitQueueEmpty(&peak_kib);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // This thread only queued and watched; the rest is the gateway's.
    cpu_seconds += (gateway_bench::ProcessCpuSeconds() - process_cpu) - (gateway_bench::ThreadCpuSeconds() - own_cpu);
    wall_seconds += seconds;
    state.SetIterationTime(seconds);
    if (!emptied) state.SkipWithError("the queue was not emptied in time");
  }
  const double sent = static_cast<double>(gateway->Accepted() - accepted_before);
  state.counters["modems"] = modems;
  state.counters["link_silence_ms"] = kLinkSilenceMs;
  state.counters["not_sent"] = static_cast<double>(state.iterations() * kQueuedMessages) - sent;
  state.counters["msgs_per_s"] = sent / wall_seconds;
  state.counters["per_modem_per_s"] = sent / wall_seconds / modems;
  state.counters["cpu_ms_per_msg"] = sent > 0 ? cpu_seconds * 1000 / sent : 0;
  state.counters["cpu_percent"] = cpu_seconds * 100 / wall_seconds;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / kKiBPerMiB;
  state.counters["gateway_MiB"] = static_cast<double>(peak_kib - gateway->ResidentBeforeKiB()) / kKiBPerMiB;
}
BENCHMARK(BM_GatewaySendsThroughModems)
    ->ArgName("modems")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
