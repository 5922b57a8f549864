// The gateway's client access service on loopback, in this process, with no devices: how
// many SMS_SEND requests of one message each it accepts per second (each stored before its
// reply) from 1, 10 and 100 clients sending at once, on SQLite and on PostgreSQL; and how
// much memory one idle, logged-on connection holds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/gateway_bench_support.h"
#include "core/sms_list.h"
#include "gateway/clients/client_service.h"
#include "testsupport/client_test_peer.h"

namespace {

using gateway_bench::BenchDatabase;

// Messages per round, shared out among the clients, so that every client count stores as much.
constexpr int kMessagesPerRound = 600;
constexpr int kIdleConnections = 200;
const SessionCredentials kSender{u"bench", u"pw"};

/// A MESSAGES document holding one message.
std::u16string OneMessageDocument() {
  CSMSList list;
  auto message = std::make_unique<CSMSMessage>();
  message->phone = u"+79161234567";
  message->sms_text = u"Benchmark message through the client service";
  list.Add(std::move(message));
  std::u16string document;
  list.SaveXml(&document);
  return document;
}

/// A fresh database with the sending user, and the client service over it on a free port.
class ServedGateway {
 public:
  /// Starts the service; throws std::runtime_error when it cannot.
  explicit ServedGateway(DbEngine engine) : database_(engine) {
    gateway_bench::Execute(database_.Db(),
                           "INSERT INTO SMS_USERS (NAME,PASSWORD,ENABLED) VALUES ('bench','*pw',1)");
    ClientServiceSettings settings;
    settings.listen_address = "127.0.0.1";
    settings.port = 0;
    settings.max_connections = kIdleConnections + 16;
    service_ = std::make_unique<ClientService>(settings, database_.Settings(), log_);
    if (FAILED(service_->Start())) throw std::runtime_error("the client service did not start");
  }

  /// A client that went through the connection procedure; throws when it could not.
  std::unique_ptr<TestClient> Connect() const {
    auto client = std::make_unique<TestClient>(service_->Port());
    if (!client->Connected() || !client->Handshake()) throw std::runtime_error("no session with the service");
    return client;
  }

 private:
  BenchDatabase database_;
  GatewayLog log_;  // warnings and errors only, to standard error
  std::unique_ptr<ClientService> service_;
};

/// Sends `count` one-message SMS_SEND requests, each after the reply to the one before;
/// returns how many the service accepted.
int SendOneByOne(TestClient& client, std::u16string_view document, int count) {
  int accepted = 0;
  for (int i = 0; i < count; ++i) {
    Packet reply;
    if (!client.Ask(SMS_SEND, document, kSender, reply)) break;
    if (reply.header.Command == SMS_SEND) ++accepted;
  }
  return accepted;
}

void BM_GatewayAcceptedSends(benchmark::State& state, DbEngine engine) {
  const int clients = static_cast<int>(state.range(0));
  const int per_client = kMessagesPerRound / clients;
  const std::u16string document = OneMessageDocument();
  std::unique_ptr<ServedGateway> gateway;
  std::vector<std::unique_ptr<TestClient>> sessions;
  try {
    gateway = std::make_unique<ServedGateway>(engine);
    for (int i = 0; i < clients; ++i) sessions.push_back(gateway->Connect());
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
    return;
  }
  std::atomic<std::int64_t> accepted{0};
  for (auto _ : state) {
    std::vector<std::thread> senders;
    for (auto& session : sessions) {
      senders.emplace_back([&, client = session.get()] { accepted += SendOneByOne(*client, document, per_client); });
    }
    for (std::thread& sender : senders) sender.join();
  }
  const std::int64_t asked = state.iterations() * clients * per_client;
  state.counters["accepted_per_s"] = benchmark::Counter(static_cast<double>(accepted), benchmark::Counter::kIsRate);
  state.counters["not_accepted"] = static_cast<double>(asked - accepted);
}
BENCHMARK_CAPTURE(BM_GatewayAcceptedSends, SQLite, DbEngine::SQLite)
    ->ArgName("clients")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GatewayAcceptedSends, PostgreSQL, DbEngine::PostgreSQL)
    ->ArgName("clients")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clients live in this process too, but each holds only a socket and a few counters on
// the heap, so the growth is the service's.
void BM_GatewayIdleConnectionMemory(benchmark::State& state) {
  std::unique_ptr<ServedGateway> gateway;
  std::unique_ptr<TestClient> first;  // its one-time costs stay out of the figure
  try {
    gateway = std::make_unique<ServedGateway>(DbEngine::SQLite);
    first = gateway->Connect();
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
    return;
  }
  double per_connection_kib = 0;
  for (auto _ : state) {
    gateway_bench::ReleaseFreedHeap();
    const long before = gateway_bench::ResidentKiB();
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < kIdleConnections; ++i) idle.push_back(gateway->Connect());
    gateway_bench::ReleaseFreedHeap();
    const long after = gateway_bench::ResidentKiB();
    per_connection_kib = static_cast<double>(after - before) / kIdleConnections;
  }
  state.counters["connections"] = kIdleConnections;
  state.counters["KiB_per_connection"] = per_connection_kib;
}
BENCHMARK(BM_GatewayIdleConnectionMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
