/*
 * Tests CWorkThread: its queue's overflow bounds, queueing at the front, the Start, SignalStart
 * and Stop life cycle with Open and Close hooks in stages 1 to 3, the fault count that stops a
 * thread, and the registry that numbered running threads join. CapturedLog makes an unstarted
 * IdleThread the log sink, so every logged text stays in that thread's queue and is read back in
 * order. It is declared before the thread under test, so it is destroyed after that thread and
 * still catches the text logged on stop.
 */
#include "session/client/work_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "session/client/log_sink.h"
#include "session/client/thread_registry.h"
#include "testsupport/wait_until.h"

namespace {

using namespace std::chrono_literals;
using telvane::test::WaitUntil;

/// A thread that is never started; whatever is queued on it stays there.
class IdleThread : public CWorkThread {
 public:
  explicit IdleThread(std::u16string_view name = u"Idle") : CWorkThread(nullptr, 0, name) {}

 protected:
  void Run(bool) override {}
};

/// Installs an idle thread as the log sink and reads back the texts it was given.
class CapturedLog {
 public:
  CapturedLog() { SetLogSink(&sink_); }
  ~CapturedLog() { SetLogSink(nullptr); }

  /// The texts logged since the last call, oldest first.
  std::vector<std::u16string> Take() {
    std::vector<std::u16string> texts;
    while (RecordPtr record = sink_.TakeRecord()) texts.push_back(static_cast<LogRecord&>(*record).text);
    return texts;
  }

 private:
  IdleThread sink_{u"Sink"};
};

RecordPtr AnyRecord() { return std::make_unique<SignalRecord>(); }

// Each of the `count` records must be accepted.
void Fill(CWorkThread& thread, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(thread.QueueRecord(AnyRecord()));
}

// Takes records from the front until `length` are left.
void DrainTo(CWorkThread& thread, std::size_t length) {
  while (thread.QueueLength() > length) thread.TakeRecord();
}

/// How long a test waits for a started thread to run.
constexpr auto kThreadWait = 2s;

// Trace: 4001 records go in with no overflow; the 4002nd is kept, sets kOverflow and logs once.
// Records are refused from then on, still at a length of 3001. Once the length is down to 3000 a
// record is accepted again (length 3001), the overflow clears and a second text is logged.
TEST(WorkThreadQueue, OverflowsAbove4000AndResumesAt3000) {
  CapturedLog log;
  IdleThread thread;
  Fill(thread, 4001);
  EXPECT_EQ(thread.Overflow(), QueueOverflow::kNone);
  EXPECT_TRUE(log.Take().empty());

  EXPECT_TRUE(thread.QueueRecord(AnyRecord())) << "the record that causes the overflow is kept";
  EXPECT_EQ(thread.QueueLength(), 4002u);
  EXPECT_EQ(thread.Overflow(), QueueOverflow::kOverflow);
  EXPECT_EQ(log.Take(), std::vector<std::u16string>{u"Переполнение буффера обмена"});

  EXPECT_FALSE(thread.QueueRecord(AnyRecord()));
  DrainTo(thread, 3001);
  EXPECT_FALSE(thread.QueueRecord(AnyRecord())) << "3001 is still too many";
  EXPECT_EQ(thread.QueueLength(), 3001u);

  DrainTo(thread, 3000);
  EXPECT_TRUE(thread.QueueRecord(AnyRecord()));
  EXPECT_EQ(thread.QueueLength(), 3001u);
  EXPECT_EQ(thread.Overflow(), QueueOverflow::kNone);
  EXPECT_EQ(log.Take(), std::vector<std::u16string>{u"Отмена переполнения буффера обмена"});
}

TEST(WorkThreadQueue, FrontQueueingPutsTheRecordFirst) {
  IdleThread thread;
  ASSERT_TRUE(thread.QueueRecord(std::make_unique<SignalRecord>()));
  ASSERT_TRUE(thread.QueueRecord(std::make_unique<SessionEndedRecord>(), true));
  EXPECT_EQ(thread.TakeRecord()->kind, RecordKind::kSessionEnded);
  EXPECT_EQ(thread.TakeRecord()->kind, RecordKind::kSignal);
  EXPECT_EQ(thread.TakeRecord(), nullptr);
}

/// A thread that records its hooks and runs a scripted number of faults.
class ScriptedThread : public CWorkThread {
 public:
  // A 1 ms restart delay keeps the restarts after scripted faults from slowing the test.
  ScriptedThread(std::uint32_t number = 0) : CWorkThread(nullptr, number, u"Scripted") { restart_delay = 1ms; }
  ~ScriptedThread() override { Stop(); }

  std::vector<std::string> hooks;
  std::vector<bool> restart_flags;
  // The number of Run calls that throw; `clock` and `step` move the overridden clock before each
  // throw, so the test decides how far apart the faults fall.
  int faults_left = 0;
  ScopedClockOverride* clock = nullptr;
  std::chrono::seconds step{0};
  bool fail_configure = false;
  bool wait_for_stop = false;
  std::atomic<bool> running{false};

 protected:
  void Configure() override {
    if (fail_configure) throw std::runtime_error("configure");
  }
  void Open(int stage) override { hooks.push_back("open" + std::to_string(stage)); }
  void Close(int stage) override { hooks.push_back("close" + std::to_string(stage)); }
  // One flag is pushed on every call, so restart_flags.size() counts the calls of Run.
  void Run(bool restarted) override {
    restart_flags.push_back(restarted);
    if (faults_left > 0) {
      --faults_left;
      if (clock != nullptr) clock->Advance(step);
      throw std::runtime_error("fault");
    }
    running = true;
    std::array<CAutoResetEvent*, 1> stop{&stop_event_};
    // Without wait_for_stop Run returns at once and the thread body ends; with it, Run waits for
    // Stop to set stop_event_, or for at most 10 s.
    if (wait_for_stop) WaitForEvents(stop, 10s);
  }
};

std::size_t CountOf(const std::vector<std::u16string>& texts, std::u16string_view prefix) {
  std::size_t count = 0;
  for (const auto& text : texts) count += text.starts_with(prefix);
  return count;
}

const std::u16string kStopped = u"5 СБОЕВ НА ПОТОКЕ В ТЕЧЕНИИ МИНУТЫ !!!!  ПОТОК ОСТАНОВЛЕН";

// The hooks show Open for stages 1 to 3 before Run and Close for stages 1 to 3 after it, and the
// log holds exactly three texts: start with the thread id, running, stop.
TEST(WorkThreadBody, StartsRunsAndStopsInOrder) {
  CapturedLog log;
  ScriptedThread thread(7);
  thread.wait_for_stop = true;
  thread.Start();
  thread.SignalStart();
  ASSERT_TRUE(WaitUntil([&] { return thread.running.load(); }, kThreadWait));
  EXPECT_TRUE(QueueToRegisteredThread(7, AnyRecord())) << "a numbered thread is registered while it runs";
  thread.Stop();
  EXPECT_FALSE(QueueToRegisteredThread(7, AnyRecord()));

  EXPECT_EQ(thread.hooks, (std::vector<std::string>{"open1", "open2", "open3", "close1", "close2", "close3"}));
  EXPECT_EQ(thread.restart_flags, std::vector<bool>{false});
  const auto texts = log.Take();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(texts[0].starts_with(u"Запуск потока (ThreadID=0x"));
  EXPECT_TRUE(texts[0].ends_with(u")"));
  EXPECT_EQ(texts[1], u"Поток в работе");
  EXPECT_EQ(texts[2], u"Останов потока");
}

// Stop before SignalStart: Run is never called, yet the Close hooks still reach stage 3.
TEST(WorkThreadBody, StopBeforeStartNeverRuns) {
  ScriptedThread thread;
  thread.Start();
  thread.Stop();
  EXPECT_TRUE(thread.restart_flags.empty());
  EXPECT_EQ(thread.hooks.back(), "close3");
}

// A throwing Configure prevents every Open hook and logs one text; Join returns without Stop being
// called.
TEST(WorkThreadBody, ConfigureFaultKeepsTheThreadFromStarting) {
  CapturedLog log;
  ScriptedThread thread;
  thread.fail_configure = true;
  thread.Start();
  thread.Join();
  EXPECT_TRUE(thread.hooks.empty());
  EXPECT_EQ(log.Take(), std::vector<std::u16string>{u"Ошибка при чтеннии конфигурации. Поток не запущен"});
}

// SignalStart on `first` also releases `second`, which runs once without its own SignalStart.
TEST(WorkThreadBody, StartReleasesTheListedThreads) {
  ScriptedThread first;
  ScriptedThread second;
  first.ReleaseOnStart(second);
  first.Start();
  second.Start();
  first.SignalStart();
  first.Join();
  second.Join();
  EXPECT_EQ(second.restart_flags, std::vector<bool>{false});
}

// restart_flags holds the expected `restarted` argument of each Run call, in order.
struct FaultCase {
  const char* name;
  int faults;
  int step_seconds;  // clock advance per fault
  bool stopped;
  std::vector<bool> restart_flags;
};

class WorkThreadFaults : public testing::TestWithParam<FaultCase> {};

// With 10 s steps the five faults fall within 40 s, so the thread stops after five calls. Four
// faults leave the fifth call to succeed. With 20 s steps the fifth fault comes 80 s after the
// first, so the thread carries on: the sixth call is made with restarted false and the seventh
// succeeds.
TEST_P(WorkThreadFaults, FiveFaultsWithinAMinuteStopTheThread) {
  const FaultCase& c = GetParam();
  CapturedLog log;
  ScopedClockOverride clock(std::chrono::system_clock::now());
  ScriptedThread thread;
  thread.faults_left = c.faults;
  thread.clock = &clock;
  thread.step = std::chrono::seconds(c.step_seconds);
  thread.Start();
  thread.SignalStart();
  thread.Join();

  EXPECT_EQ(thread.restart_flags, c.restart_flags);
  const auto texts = log.Take();
  EXPECT_EQ(CountOf(texts, kStopped), c.stopped ? 1u : 0u);
  EXPECT_EQ(CountOf(texts, u"ПЕРЕХВАЧЕНА ОШИБКА ПО АДРЕСУ 0x"), std::size_t(c.faults));
  EXPECT_EQ(CountOf(texts, u"СТЕК: 0x"), std::size_t(c.faults));
  EXPECT_EQ(CountOf(texts, u"Поток в работе"), c.restart_flags.size());
  EXPECT_EQ(texts.back(), u"Останов потока");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkThreadFaults,
    testing::Values(FaultCase{"FiveWithinAMinute", 5, 10, true, {false, true, true, true, true}},
                    FaultCase{"FourWithinAMinute", 4, 1, false, {false, true, true, true, true}},
                    FaultCase{"FiveSpreadOverMoreThanAMinute", 6, 20, false,
                              {false, true, true, true, true, false, true}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Threads 3 and 9 register while they run and 5 is never registered. BroadcastEndNotice(42) queues
// a kSessionEnded record carrying 42 to each registered thread, and it stays queued because
// neither Run reads its queue.
TEST(ThreadRegistry, BroadcastReachesEveryRegisteredThread) {
  ScriptedThread low(3);
  ScriptedThread high(9);
  for (ScriptedThread* t : {&high, &low}) {
    t->wait_for_stop = true;
    t->Start();
    t->SignalStart();
  }
  ASSERT_TRUE(WaitUntil([&] { return low.running && high.running; }, kThreadWait));
  EXPECT_FALSE(QueueToRegisteredThread(5, AnyRecord()));
  BroadcastEndNotice(42);
  for (ScriptedThread* t : {&low, &high}) {
    RecordPtr record = t->TakeRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->kind, RecordKind::kSessionEnded);
    EXPECT_EQ(static_cast<SessionEndedRecord&>(*record).number, 42u);
  }
}

}  // namespace
