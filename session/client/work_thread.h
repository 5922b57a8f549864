// A named, numbered worker thread with a record queue, start and stop events, and a body
// that restarts a faulting Run until faults come too often.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "session/client/auto_reset_event.h"
#include "session/client/session_record.h"

/// Log levels of the thread machinery's own lines.
inline constexpr std::uint8_t kLogFault = 2;
inline constexpr std::uint8_t kLogError = 3;
inline constexpr std::uint8_t kLogWarning = 4;
inline constexpr std::uint8_t kLogInfo = 5;
inline constexpr std::uint8_t kLogState = 6;
inline constexpr std::uint8_t kLogTrace = 254;

/// Overflow state of a thread's record queue.
enum class QueueOverflow : int {
  kNone = 0,
  kOverflow = 1,
  kLetThrough = 2,  // overflow, and the log thread's one record has been let through
};

class CWorkThread {
 public:
  /// Queue length above which the queue enters overflow.
  static constexpr std::size_t kOverflowEnter = 4000;
  /// Queue length at or below which an overflowing queue accepts records again.
  static constexpr std::size_t kOverflowLeave = 3000;
  /// Longest thread name kept.
  static constexpr std::size_t kMaxNameLength = 29;
  /// Faults within kFaultWindow that stop the thread.
  static constexpr int kFaultLimit = 5;
  static constexpr std::chrono::milliseconds kFaultWindow{60000};

  /// A thread named `name` (cut to 29 characters). A `number` above 0 enters the thread
  /// in the registry while it runs. `owner` is the thread it works for, or nullptr.
  CWorkThread(CWorkThread* owner, std::uint32_t number, std::u16string_view name);
  CWorkThread(const CWorkThread&) = delete;
  CWorkThread& operator=(const CWorkThread&) = delete;
  /// Stops and joins the thread. A derived class whose Run may still be running must call
  /// Stop in its own destructor.
  virtual ~CWorkThread();

  /// Creates the system thread, which configures, opens and then waits for the start event.
  /// A processor fault on that thread is reported and ends the process (fault_signals.h).
  void Start();
  /// Signals the start event.
  void SignalStart() { start_event_.Set(); }
  /// Signals the stop event.
  void SignalStop() { stop_event_.Set(); }
  /// Signals the stop event and waits for the thread to end; harmless when not started.
  void Stop();
  /// Waits for the thread to end by itself.
  void Join();

  /// Queues `record` at the back (or the front) and sets the queue event, unless the queue
  /// overflows. Returns false when the record was dropped.
  bool QueueRecord(RecordPtr record, bool at_front = false);
  /// Takes the front record, or nullptr when the queue is empty.
  RecordPtr TakeRecord();
  std::size_t QueueLength() const;
  QueueOverflow Overflow() const { return overflow_.load(); }

  /// Has this thread signal the start event of `other` once it has started.
  void ReleaseOnStart(CWorkThread& other) { release_on_start_.push_back(&other); }

  std::uint32_t Number() const { return number_; }
  const std::u16string& Name() const { return name_; }
  CWorkThread* Owner() const { return owner_; }

  /// Sends `text` at `level` to the log sink under this thread's name and number.
  void Log(std::uint8_t level, std::u16string_view text) const;

  /// Pause before a faulted Run is called again (1000 ms; tests shorten it).
  std::chrono::milliseconds restart_delay{1000};

 protected:
  /// Reads what the thread needs before it opens; a throw keeps the thread from running.
  virtual void Configure() {}
  /// Opening hooks, called with stage 1, 2, 3 in turn before the thread waits to start.
  virtual void Open(int /*stage*/) {}
  /// Closing hooks, called with stage 1, 2, 3 in turn once the thread has stopped.
  virtual void Close(int /*stage*/) {}
  /// The thread's work. `restarted` is true when it is called again after a fault that
  /// has not yet been forgiven. A throw counts as a fault; a processor fault ends the process.
  virtual void Run(bool restarted) = 0;

  /// The log thread lets one record through once its queue overflows.
  bool lets_one_through_on_overflow_ = false;

  CAutoResetEvent start_event_;
  CAutoResetEvent queue_event_;
  CAutoResetEvent stop_event_;

 private:
  void Body();
  bool Prepare();
  bool WaitToStart();
  void RunUntilStopped();
  bool RunOnce(bool restarted);
  void Finish();
  bool AdmitRecord(std::size_t length);

  CWorkThread* owner_;
  std::uint32_t number_;
  std::u16string name_;
  mutable std::mutex queue_lock_;
  std::deque<RecordPtr> queue_;
  std::atomic<QueueOverflow> overflow_{QueueOverflow::kNone};
  std::vector<CWorkThread*> release_on_start_;
  std::thread thread_;
};
