// Messages the AT phone agent sends per minute through the simulated modem, with the link's
// waits at their real values (every answer is complete only after a 1-second silence), and
// the same with a receive poll of 20 stored messages after each send. The simulator answers
// at once, so the figures show what the agent's own conversation costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <stdexcept>
#include <thread>

#include "atphone/at_phone.h"
#include "core/sms_list.h"
#include "sim/device_sim.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr int kStoredMessages = 20;

std::u16string OneMessage() {
  CSMSList list;
  auto message = std::make_unique<CSMSMessage>();
  message->phone = u"+79161234567";
  message->sms_text = u"Benchmark message through the simulated modem";
  list.Add(std::move(message));
  std::u16string text;
  list.SaveXml(&text);
  return text;
}

// Puts `count` incoming messages into the simulator's spool and waits until it took them.
void FillSpool(const std::filesystem::path& spool, int count) {
  for (int i = 0; i < count; ++i)
    std::ofstream(spool / ("in" + std::to_string(i) + ".sms")) << "+79161112233\nIncoming " << i << '\n';
  while (!std::filesystem::is_empty(spool)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

class SimulatedModem {
 public:
  explicit SimulatedModem(int stored) {
    SimOptions options;
    options.tcp_port = 0;
    options.spool_dir = spool_.path().string();
    options.memory_size = stored + 10;
    options.report_delay = std::chrono::hours(1);  // reports would change the poll's size
    sim_ = std::make_unique<DeviceSim>(options);
    std::string error;
    if (!sim_->Start(&error)) throw std::runtime_error(error);
    FillSpool(spool_.path(), stored);

    agent_ = new CATPhone();
    agent_->AddRef();
    const std::string address = sim_->Address();
    const std::string port = address.substr(address.rfind(':') + 1);
    const std::string config = "<SMSAGENT port=\"TCP/IP\" ip=\"127.0.0.1\" ipport=\"" + port + "\"/>";
    if (FAILED(agent_->Connect(BStr::FromUtf8(config).Get(), 0))) throw std::runtime_error("connect failed");
  }
  ~SimulatedModem() {
    agent_->Disconnect(0);
    agent_->Release();
    sim_->Stop();
  }
  SimulatedModem(const SimulatedModem&) = delete;
  SimulatedModem& operator=(const SimulatedModem&) = delete;

  ISMSAgent& agent() { return *agent_; }

 private:
  TempDir spool_;  // made with mkdtemp: no other user can have planted it
  std::unique_ptr<DeviceSim> sim_;
  CATPhone* agent_ = nullptr;
};

void SetPerMinute(benchmark::State& state) {
  state.counters["msgs_per_minute"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 60.0, benchmark::Counter::kIsRate);
}

void BM_AgentSend(benchmark::State& state) {
  SimulatedModem modem(0);
  const BStr message(OneMessage());
  for (auto _ : state) {
    BStr result;
    modem.agent().MsgSend(0, message.Get(), result.Put());
    benchmark::DoNotOptimize(result.Get());
  }
  SetPerMinute(state);
}
BENCHMARK(BM_AgentSend)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AgentSendWithPoll(benchmark::State& state) {
  SimulatedModem modem(kStoredMessages);
  const BStr message(OneMessage());
  for (auto _ : state) {
    BStr result;
    BStr received;
    modem.agent().MsgSend(0, message.Get(), result.Put());
    modem.agent().MsgReceive(0, received.Put());
    benchmark::DoNotOptimize(received.Get());
  }
  SetPerMinute(state);
}
BENCHMARK(BM_AgentSendWithPoll)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
