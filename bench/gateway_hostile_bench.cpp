// What a crowd of hostile connections costs a well-behaved client of the client access
// service: its one-message SMS_SEND rate, each request after the reply to the one before, on
// its own and then beside 200 connections that idle before logging on, trickle a packet they
// never finish, or keep guessing another user's password; and the process's peak resident
// memory meanwhile. The service keeps its default limits but for the connection cap, which
// must admit the crowd. It runs in this process, so the memory figure is the process's: the
// service's, the crowd's sockets and the benchmark's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/gateway_bench_support.h"
#include "bench/hostile_crowd.h"
#include "bench/served_gateway.h"

namespace {

using gateway_bench::HostileCrowd;
using gateway_bench::HostileScript;
using gateway_bench::ServedGateway;
using Clock = std::chrono::steady_clock;

constexpr int kHostileConnections = 200;
constexpr std::size_t kMaxConnections = kHostileConnections + 16;
// Eight loopback addresses, 25 peers each, under the service's cap of 32 per address: a real
// crowd gets past that cap by coming from many machines. The good client comes from 127.0.0.1
// and sends as another user, so no lock-out of the crowd's reaches it.
const std::vector<std::string> kHostileSources = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",
                                                  "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9"};
// The name whose password the crowd guesses: a real user, but not the one that sends.
const SessionCredentials kGuessed{u"other", u"guess"};
constexpr std::chrono::milliseconds kTrickleInterval{100};
// Shorter than the service's receive and logon deadlines (30 s, 60 s): the figure is of a crowd
// that holds its connections, with little of the reconnecting those deadlines cause.
constexpr std::chrono::seconds kMeasured{10};
// The crowd's first failed logons have met their delays and lock-outs by then.
constexpr std::chrono::seconds kCrowdSettling{5};
constexpr std::chrono::seconds kMostToGather{15};
// Sends between two looks at the clock and at the crowd.
constexpr int kSendsPerLook = 10;

struct SendFigures {
  double accepted_per_s = 0;
  long not_accepted = 0;
  // Hostile peers through the connection procedure, at the quietest look and on average: a
  // kind the service closes at one deadline is missing for a moment while it reconnects.
  int fewest_started = kHostileConnections;
  double mean_started = 0;
};

/// Sends one message after another for kMeasured; `crowd`, when given, is watched meanwhile.
SendFigures SendForAWhile(TestClient& client, std::u16string_view document, const HostileCrowd* crowd) {
  SendFigures figures;
  long accepted = 0;
  long asked = 0;
  long looks = 0;
  long started_sum = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  while (now - start < kMeasured) {
    accepted += gateway_bench::SendOneByOne(client, document, kSendsPerLook);
    asked += kSendsPerLook;
    if (crowd != nullptr) {
      const int started = crowd->Started();
      figures.fewest_started = std::min(figures.fewest_started, started);
      started_sum += started;
      ++looks;
    }
    now = Clock::now();
  }
  figures.accepted_per_s = static_cast<double>(accepted) / std::chrono::duration<double>(now - start).count();
  figures.not_accepted = asked - accepted;
  if (looks > 0) figures.mean_started = static_cast<double>(started_sum) / static_cast<double>(looks);
  return figures;
}

/// Waits until the whole crowd is through the connection procedure (or kMostToGather has
/// passed), then lets it settle.
void Gather(const HostileCrowd& crowd) {
  const Clock::time_point give_up = Clock::now() + kMostToGather;
  while (crowd.Started() < kHostileConnections && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(kCrowdSettling);
}

void BM_GatewaySendsBesideHostileCrowd(benchmark::State& state) {
  const std::u16string document = gateway_bench::OneMessageDocument();
  std::unique_ptr<ServedGateway> gateway;
  std::unique_ptr<TestClient> client;
  std::unique_ptr<HostileScript> script;
  try {
    gateway = std::make_unique<ServedGateway>(DbEngine::SQLite, kMaxConnections);
    gateway_bench::Execute(gateway->Database().Db(),
                           "INSERT INTO SMS_USERS (NAME,PASSWORD,ENABLED) VALUES ('other','*secret',1)");
    client = gateway->Connect();
    script = std::make_unique<HostileScript>(document, kGuessed, kTrickleInterval);
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
    return;
  }
  const bool peak_is_this_runs = gateway_bench::ResetPeakResident();
  const long start_resident_kib = gateway_bench::ResidentKiB();
  SendFigures calm;
  SendFigures hostile;
  long crowd_ended = 0;
  long guess_replies = 0;
  for (auto _ : state) {
    calm = SendForAWhile(*client, document, nullptr);
    HostileCrowd crowd(gateway->Port(), *script, kHostileConnections, kHostileSources);
    crowd.Start();
    Gather(crowd);
    const long ended_before = crowd.Tally().ended;
    const long replies_before = crowd.Tally().guess_replies;
    hostile = SendForAWhile(*client, document, &crowd);
    crowd_ended = crowd.Tally().ended - ended_before;
    guess_replies = crowd.Tally().guess_replies - replies_before;
  }
  state.counters["calm_sends_per_s"] = calm.accepted_per_s;
  state.counters["hostile_sends_per_s"] = hostile.accepted_per_s;
  state.counters["not_accepted"] = static_cast<double>(calm.not_accepted + hostile.not_accepted);
  state.counters["hostile_fewest_started"] = hostile.fewest_started;
  state.counters["hostile_mean_started"] = hostile.mean_started;
  state.counters["hostile_reopened"] = static_cast<double>(crowd_ended);
  state.counters["hostile_guess_replies"] = static_cast<double>(guess_replies);
  state.counters["start_resident_KiB"] = static_cast<double>(start_resident_kib);
  state.counters["peak_resident_KiB"] = static_cast<double>(gateway_bench::PeakResidentKiB());
  if (!peak_is_this_runs) state.SetLabel("peak since the process started");
}
BENCHMARK(BM_GatewaySendsBesideHostileCrowd)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
