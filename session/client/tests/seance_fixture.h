// One client session against a TestService, with what it delivers, logs and tells the
// registered threads, for the session's test programs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "session/client/log_sink.h"
#include "session/client/tcpip_seance_out.h"
#include "testsupport/test_service.h"
#include "testsupport/wait_until.h"

using namespace std::chrono_literals;

/// How long a test waits for what the session does on its own thread.
inline constexpr auto kSeanceWait = 5s;

/// A thread that is never started: the log sink whose queue the tests read.
class SinkThread : public CWorkThread {
 public:
  SinkThread() : CWorkThread(nullptr, 0, u"Sink") {}

 protected:
  void Run(bool) override {}
};

/// A numbered thread that does nothing but stay registered, so that the records a session
/// passes to registered threads pile up in its queue.
class ListenerThread : public CWorkThread {
 public:
  explicit ListenerThread(std::uint32_t number) : CWorkThread(nullptr, number, u"Listener") {}
  ~ListenerThread() override { Stop(); }

  /// Starts the thread; false when it is not registered within kSeanceWait.
  bool Listen() {
    Start();
    SignalStart();
    return telvane::test::WaitUntil([&] { return running_.load(); }, kSeanceWait);
  }

  /// The next `count` records queued to this thread, fewer when they do not come within
  /// kSeanceWait.
  std::vector<RecordPtr> Next(std::size_t count) {
    std::vector<RecordPtr> records;
    telvane::test::WaitUntil([&] {
      while (records.size() < count) {
        RecordPtr record = TakeRecord();
        if (!record) return false;
        records.push_back(std::move(record));
      }
      return true;
    }, kSeanceWait);
    return records;
  }

  /// The numbers of the next `count` kind 4 records; 0 in place of a record of another kind.
  std::vector<std::uint32_t> EndNotices(std::size_t count) {
    std::vector<std::uint32_t> numbers;
    for (const RecordPtr& record : Next(count)) {
      const bool notice = record->kind == RecordKind::kSessionEnded;
      numbers.push_back(notice ? static_cast<const SessionEndedRecord&>(*record).number : 0);
    }
    return numbers;
  }

 protected:
  void Run(bool) override {
    running_ = true;
    const std::array<CAutoResetEvent*, 1> stop{&stop_event_};
    while (WaitForEvents(stop, 1s) == kWaitTimeout) {
    }
  }

 private:
  std::atomic<bool> running_{false};
};

/// Runs one client session against a TestService and reads what it delivers and logs.
class SeanceTest : public ::testing::Test {
 protected:
  SeanceTest() { SetLogSink(&sink_); }
  ~SeanceTest() override {
    session_.reset();
    SetLogSink(nullptr);
  }

  /// Creates the session (to `port`, by default the service's) with every wait at 5 s, so
  /// that a failing test ends; tests shorten the one they exercise before Begin. Without
  /// `with_owner_event` the session announces nothing and NextDelivered polls.
  CTCPIPSeanceOut& Create(std::uint16_t port = 0, bool with_owner_event = true) {
    session_ = std::make_unique<CTCPIPSeanceOut>(nullptr, 1, u"CNCClient", u"TelvanePush", 0, u"User",
                                                 u"127.0.0.1", port != 0 ? port : service_.Port(),
                                                 with_owner_event ? &owner_event_ : nullptr);
    for (auto* wait : {&session_->connect_timeout, &session_->connection_no_timeout,
                       &session_->start_timeout, &session_->send_timeout, &session_->receive_timeout,
                       &session_->ack_timeout, &session_->idle_timeout}) {
      *wait = 5000ms;
    }
    return *session_;
  }

  void Begin() {
    session_->Start();
    session_->SignalStart();
  }

  /// Waits for the next delivered record; nullptr when none came within 5 s.
  RecordPtr NextDelivered() {
    for (int i = 0; i < 500; ++i) {
      if (RecordPtr record = session_->TakeDelivered()) return record;
      std::array<CAutoResetEvent*, 1> events{&owner_event_};
      WaitForEvents(events, 10ms);
    }
    return nullptr;
  }

  /// The kind of the next delivered record, or 0 when none came.
  unsigned NextKind() {
    RecordPtr record = NextDelivered();
    return record ? static_cast<unsigned>(record->kind) : 0;
  }

  /// Whether `text` is logged within kSeanceWait (lines before it are read and forgotten).
  bool Logged(std::u16string_view text) {
    return telvane::test::WaitUntil([&] {
      while (RecordPtr record = sink_.TakeRecord()) {
        if (static_cast<LogRecord&>(*record).text == text) return true;
      }
      return false;
    }, kSeanceWait);
  }

  /// Connects the session through the start exchange; `block` gets its start block.
  void Establish(StartBlock& block, bool with_owner_event = true, std::uint32_t number = 77) {
    Create(0, with_owner_event);
    Begin();
    ASSERT_TRUE(service_.Handshake(block, number));
    ASSERT_EQ(NextKind(), unsigned(RecordKind::kConnected));
  }

  SinkThread sink_;
  CAutoResetEvent owner_event_;
  TestService service_;
  std::unique_ptr<CTCPIPSeanceOut> session_;
};

/// A parameterised case's name: its `name` field.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& test_case) {
  return test_case.param.name;
}

/// `size` bytes of a pattern that shows a byte out of place.
inline std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}
