/*
 * Runs a worker on its own system thread. Start spawns Body, which configures the worker, opens it
 * in three stages, and waits for the start or stop event. If started, it registers the worker and
 * releases any dependent threads, then runs Run and restarts it after throws until faults come too
 * fast or a stop arrives. Finish unregisters the worker and closes its stages. Other threads feed
 * the worker through QueueRecord, which takes the queue lock and sets queue_event_. The worker
 * drains the queue with TakeRecord. Admission uses overflow hysteresis between 4000 and 3000
 * queued records.
 */
#include "session/client/work_thread.h"

#include <unistd.h>

#include <array>
#include <cstdio>

#include "platform/clock.h"
#include "session/client/fault_report.h"
#include "session/client/fault_signals.h"
#include "session/client/log_sink.h"
#include "session/client/thread_registry.h"

namespace {

// How long WaitToStart waits at a time before it looks again.
constexpr std::chrono::milliseconds kForever{24 * 3600 * 1000};

/// Logs a caught fault as its address line and its stack line.
void LogFault(const CWorkThread& thread) {
  // The array holds the first captured address, 16 chain entries, and one spare. With the spare, a
  // full capture of 18 gives a 17-entry chain, so FaultStackLine adds "...".
  std::array<std::uintptr_t, kFaultStackDepth + 2> frames{};
  const std::size_t count = CaptureStack(frames);
  // When nothing was captured, the address is 0 and the chain is empty.
  const std::uintptr_t address = count > 0 ? frames[0] : 0;
  const auto chain = std::span<const std::uintptr_t>(frames).first(count).subspan(count > 0 ? 1 : 0);
  thread.Log(kLogFault, FaultAddressLine(address));
  thread.Log(kLogFault, FaultStackLine(address, chain));
}

/// Runs `step`; a throw logs `failure` and gives false.
template <typename Step>
bool Guarded(const CWorkThread& thread, std::u16string_view failure, Step step) {
  try {
    step();
    return true;
  } catch (...) {
    thread.Log(kLogError, failure);
    return false;
  }
}

}  // namespace

CWorkThread::CWorkThread(CWorkThread* owner, std::uint32_t number, std::u16string_view name)
    : owner_(owner), number_(number), name_(name.substr(0, kMaxNameLength)) {}

CWorkThread::~CWorkThread() { Stop(); }

void CWorkThread::Start() {
  InstallFaultSignalHandlers();
  // The lambda captures `this`, so the object must outlive the thread. The destructor's Stop
  // ensures this for the base class.
  thread_ = std::thread([this] { Body(); });
}

void CWorkThread::Stop() {
  // The stop is signalled first, so that a thread waiting to start or pausing before a restart
  // wakes up. Join then waits for Run to return.
  SignalStop();
  Join();
}

void CWorkThread::Join() {
  if (thread_.joinable()) thread_.join();
}

std::size_t CWorkThread::QueueLength() const {
  std::lock_guard guard(queue_lock_);
  return queue_.size();
}

// `length` is the queue length before this record. For example, at 4001 the queue enters overflow,
// but that record is still admitted. At 3500 records are dropped, and at 3000 the queue leaves
// overflow and admits again.
bool CWorkThread::AdmitRecord(std::size_t length) {
  if (overflow_ != QueueOverflow::kNone) {
    if (length <= kOverflowLeave) {
      overflow_ = QueueOverflow::kNone;
      Log(kLogWarning, u"Отмена переполнения буффера обмена");
      return true;
    }
    // The log thread's one record is normally the overflow notice itself.
    if (lets_one_through_on_overflow_ && overflow_ == QueueOverflow::kOverflow) {
      overflow_ = QueueOverflow::kLetThrough;
      return true;
    }
    return false;
  }
  if (length > kOverflowEnter) {
    overflow_ = QueueOverflow::kOverflow;
    Log(kLogError, u"Переполнение буффера обмена");
  }
  return true;
}

bool CWorkThread::QueueRecord(RecordPtr record, bool at_front) {
  if (!AdmitRecord(QueueLength())) return false;
  {
    std::lock_guard guard(queue_lock_);
    if (at_front) {
      queue_.push_front(std::move(record));
    } else {
      queue_.push_back(std::move(record));
    }
  }
  // One Set can stand for several queued records, so the consumer should drain the queue until
  // TakeRecord gives nullptr.
  queue_event_.Set();
  return true;
}

RecordPtr CWorkThread::TakeRecord() {
  std::lock_guard guard(queue_lock_);
  if (queue_.empty()) return nullptr;
  RecordPtr record = std::move(queue_.front());
  queue_.pop_front();
  return record;
}

void CWorkThread::Log(std::uint8_t level, std::u16string_view text) const {
  PostLogLine(level, number_, name_, text);
}

void CWorkThread::Body() {
  const FaultSignalScope faults(name_);
  // A failed Configure or Open returns before Finish, so no Close hook runs and no stop line is
  // logged.
  if (!Prepare()) return;
  // Finish also runs when a stop came before the start, so the Close hooks follow every successful
  // Open.
  if (WaitToStart()) RunUntilStopped();
  Finish();
}

bool CWorkThread::Prepare() {
  if (!Guarded(*this, u"Ошибка при чтеннии конфигурации. Поток не запущен", [this] { Configure(); })) {
    return false;
  }
  return Guarded(*this, u"Ошибка при открытии данных потока. Поток не запущен", [this] {
    // A throw at one stage skips the stages after it and fails the whole preparation.
    for (int stage = 1; stage <= 3; ++stage) Open(stage);
  });
}

bool CWorkThread::WaitToStart() {
  char id[32];
  const int length = std::snprintf(id, sizeof id, "%X", static_cast<unsigned>(::gettid()));
  Log(kLogInfo, u"Запуск потока (ThreadID=0x" + std::u16string(id, id + length) + u")");
  bool started = false;
  const bool ok = Guarded(*this, u"Ошибка при запуске потока. Поток не запущен", [this, &started] {
    // A stop that comes before the start ends the thread without running it.
    std::array<CAutoResetEvent*, 2> events{&start_event_, &stop_event_};
    int signalled = kWaitTimeout;
    // The wait returns the index of the signalled event, 0 for start and 1 for stop. A timeout
    // just waits again.
    while ((signalled = WaitForEvents(events, kForever)) == kWaitTimeout) {
    }
    // A stop returns with `started` still false. Guarded reports success, but WaitToStart gives
    // false and Run is never called.
    if (signalled != 0) return;
    for (CWorkThread* other : release_on_start_) other->SignalStart();
    // Number 0 is never registered, so QueueToRegisteredThread and BroadcastEndNotice cannot reach
    // such a thread.
    if (number_ > 0) RegisterThread(*this);
    started = true;
  });
  return ok && started;
}

bool CWorkThread::RunOnce(bool restarted) {
  Log(kLogState, u"Поток в работе");
  try {
    Run(restarted);
    return true;
  } catch (...) {
    LogFault(*this);
    return false;
  }
}

void CWorkThread::RunUntilStopped() {
  // Faults are counted from the first one in a window, and every fifth fault checks the window.
  // For example, faults at 0, 10, 20, 30 and 40 s stop the thread. If the fifth fault is at 70 s,
  // the count resets, and the next Run gets restarted=false.
  int faults = 0;
  std::chrono::steady_clock::time_point first_fault;
  while (!RunOnce(faults != 0)) {
    const auto now = SteadyNow();
    if (faults++ == 0) first_fault = now;
    if (faults == kFaultLimit) {
      faults = 0;
      if (now - first_fault < kFaultWindow) {
        Log(kLogFault, u"5 СБОЕВ НА ПОТОКЕ В ТЕЧЕНИИ МИНУТЫ !!!!  ПОТОК ОСТАНОВЛЕН");
        return;
      }
    }
    // A stop during the pause ends the thread instead of restarting it.
    std::array<CAutoResetEvent*, 1> stop{&stop_event_};
    // Any return other than a timeout means the stop event fired, so the thread ends instead of
    // calling Run again.
    if (WaitForEvents(stop, restart_delay) != kWaitTimeout) return;
  }
}

void CWorkThread::Finish() {
  // The thread leaves the registry before its Close hooks run, so routed records and end notices
  // stop reaching it while it closes.
  UnregisterThread(*this);
  Log(kLogState, u"Останов потока");
  Guarded(*this, u"Ошибка при закрытии данных потока", [this] {
    for (int stage = 1; stage <= 3; ++stage) Close(stage);
  });
}
