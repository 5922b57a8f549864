// Throughput of one established client session on loopback, both sides in this process:
// packets and payload bytes per second from the client to a stand-in service that
// acknowledges each packet as it arrives (the protocol allows one unacknowledged packet),
// for small and large payloads; and the time of a whole sender run with 100 phones.
// The stand-in reads with a fresh reader per packet, so its own cost is part of the figures.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "push/message_source.h"
#include "push/message_splitter.h"
#include "push/push_conversation.h"
#include "push/push_texts.h"
#include "session/client/auto_reset_event.h"
#include "session/data_command.h"
#include "session/client/session_record.h"
#include "session/client/tcpip_seance_out.h"
#include "testsupport/test_service.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPhones = 100;

/// Acknowledges every packet of one request until `payload_size` payload bytes have come.
/// Returns the number of packets read, or 0 when the connection failed.
std::int64_t ReceiveRequest(TestService& service, std::size_t payload_size) {
  std::int64_t packets = 0;
  std::size_t received = 0;
  Packet packet;
  while (received < payload_size || packets == 0) {
    if (!service.ReadPacket(packet)) return 0;
    if (packet.header.CommandClass != CLASS_DATA) continue;
    if (!service.SendPacket(TestService::AckHeader(CLASS_DATA, packet.header.Command))) return 0;
    received += packet.payload.size();
    ++packets;
  }
  return packets;
}

/// A client session connected to a TestService, ready to carry data.
class ConnectedSession {
 public:
  ConnectedSession()
      : seance_(nullptr, 1, kPushSessionName, kPushAppName, 0, kPushClientName, u"127.0.0.1", service_.Port(),
                &event_) {
    seance_.Start();
    seance_.SignalStart();
    StartBlock block;
    if (!service_.Handshake(block) || !AwaitConnected()) throw std::runtime_error("session not established");
  }

  /// Sends `payload` as SMS_SEND and lets the service take it; returns the packets it took.
  std::int64_t Carry(std::span<const std::uint8_t> payload) {
    if (FAILED(seance_.Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND, payload))) return 0;
    return ReceiveRequest(service_, payload.size());
  }

 private:
  bool AwaitConnected() {
    const std::array<CAutoResetEvent*, 1> events{&event_};
    while (WaitForEvents(events, TestService::kWait) != kWaitTimeout) {
      while (RecordPtr record = seance_.TakeDelivered()) {
        if (record->kind == RecordKind::kConnected) return true;
      }
    }
    return false;
  }

  TestService service_;
  CAutoResetEvent event_;
  CTCPIPSeanceOut seance_;
};

void BM_SessionThroughput(benchmark::State& state) {
  const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x5A);
  ConnectedSession session;
  std::int64_t packets = 0;
  for (auto _ : state) {
    const std::int64_t carried = session.Carry(payload);
    if (carried == 0) {
      state.SkipWithError("the session broke");
      break;
    }
    packets += carried;
  }
  state.SetItemsProcessed(packets);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()));
}
BENCHMARK(BM_SessionThroughput)->Arg(100)->Arg(64 * 1024)->UseRealTime();

/// The service's side of one message run: every part of the send acknowledged, the stat
/// request answered with an empty queue.
void ServeMessageRun(TestService& service, std::span<const std::uint8_t> empty_queue) {
  StartBlock block;
  if (!service.Handshake(block)) return;
  Packet packet;
  while (service.ReadPacket(packet)) {
    if (packet.header.CommandClass != CLASS_DATA) continue;
    if (packet.header.Command == SMS_SEND_STAT) {
      service.SendPacket(TestService::DataHeader(SMS_SEND_STAT, SMS_SEND_STAT), empty_queue);
      return;
    }
    service.SendPacket(TestService::AckHeader(CLASS_DATA, packet.header.Command));
  }
}

/// Whether what the runs printed into `printed` is the empty-queue line once per run.
bool EveryRunHeardTheQueue(std::FILE* printed, std::int64_t runs) {
  std::string expected;
  for (std::int64_t i = 0; i < runs; ++i) expected.append(kQueryEmptyText).append("\n");
  std::string text(expected.size() + 1, '\0');
  std::rewind(printed);
  text.resize(std::fread(text.data(), 1, text.size(), printed));
  return text == expected;
}

void BM_PushMessageRun100Phones(benchmark::State& state) {
  std::u16string phones;
  for (int i = 0; i < kPhones; ++i) {
    const std::string phone = "+791600" + std::to_string(1000 + i) + ",";
    phones.append(phone.begin(), phone.end());
  }
  std::u16string empty_document;
  CSMSList().SaveXml(&empty_document);
  const std::vector<std::uint8_t> empty_queue = PayloadFromText(empty_document);
  CSMSList built;
  CSMSList list;
  AddMessages(phones, u"Benchmark message from the command-line sender", built);
  SplitMessages(built, list);
  list.username = u"bench";
  list.usercode = u"pw";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::tmpfile(), &std::fclose);
  PushOptions options;
  options.mode = PushMode::kMessage;
  for (auto _ : state) {
    TestService service;
    options.server = "127.0.0.1:" + std::to_string(service.Port());
    std::thread peer([&] { ServeMessageRun(service, empty_queue); });
    Converse(options, list, sink.get(), 5000ms);
    peer.join();
  }
  if (!EveryRunHeardTheQueue(sink.get(), state.iterations())) {
    state.SkipWithError("a run did not finish its conversation");
  }
  state.SetItemsProcessed(state.iterations() * kPhones);
}
BENCHMARK(BM_PushMessageRun100Phones)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
