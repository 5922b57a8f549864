// The gateway's client access service on loopback, in this process, with no devices: how
// many SMS_SEND requests of one message each it accepts per second (each stored before its
// reply) from 1, 10 and 100 clients sending at once, on SQLite and on PostgreSQL; and how
// much memory one idle, logged-on connection holds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/gateway_bench_support.h"
#include "bench/served_gateway.h"

namespace {

using gateway_bench::OneMessageDocument;
using gateway_bench::SendOneByOne;
using gateway_bench::ServedGateway;

// Messages per round, shared out among the clients, so that every client count stores as much.
constexpr int kMessagesPerRound = 600;
constexpr int kIdleConnections = 200;
constexpr std::size_t kMaxConnections = kIdleConnections + 16;

void BM_GatewayAcceptedSends(benchmark::State& state, DbEngine engine) {
  const int clients = static_cast<int>(state.range(0));
  const int per_client = kMessagesPerRound / clients;
  const std::u16string document = OneMessageDocument();
  std::unique_ptr<ServedGateway> gateway;
  std::vector<std::unique_ptr<TestClient>> sessions;
  try {
    gateway = std::make_unique<ServedGateway>(engine, kMaxConnections);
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
    gateway = std::make_unique<ServedGateway>(DbEngine::SQLite, kMaxConnections);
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
