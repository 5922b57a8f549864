// Runs actions on a small pool of worker threads, so that a slow action never holds up a
// device: creates the component by its class identifier, calls Execute with the triggering
// message, and hands on the messages it returns to be sent.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/common/config_snapshot.h"
#include "gateway/common/gateway_log.h"
#include "gateway/common/message_records.h"
#include "platform/hresult.h"
#include "platform/thread_locale.h"

/// One run of an action.
struct ActionJob {
  ActionConfig action;
  std::optional<IncomingMessage> trigger;        // none for a scheduled task
  MessageOrigin origin = MessageOrigin::Action;  // Task for a scheduled task's run
  std::string task{};                            // the name of that task, for the log
};

/// Receives the messages a successful run returned to phone numbers (never an empty list),
/// on the worker thread that ran it. Each carries the job's origin and the action's ID,
/// user 0, and the phone, text and group fields the action gave it; it is not queued yet.
using ActionOutput =
    std::function<void(const ActionJob& job, std::vector<OutgoingMessage> messages)>;

struct ActionRunnerOptions {
  int threads = 2;
  LCID language = GetSystemDefaultLCID();  // of the workers and of the components' texts
};

class ActionRunner {
 public:
  /// Starts `options.threads` workers (at least one). Failures are logged to `log`.
  ActionRunner(GatewayLog& log, ActionOutput output, ActionRunnerOptions options = {});
  ActionRunner(const ActionRunner&) = delete;
  ActionRunner& operator=(const ActionRunner&) = delete;
  /// Shutdown().
  ~ActionRunner();

  /// Queues `job` for the next free worker. Ignored after Shutdown.
  void Submit(ActionJob job);

  /// Returns once every queued job has run.
  void WaitIdle();

  /// Lets the runs under way finish and drops the jobs not started yet, logging each, so
  /// that the service stops promptly; a run cannot be cut short from outside.
  void Shutdown();

 private:
  void WorkerLoop();
  void RunGuarded(const ActionJob& job);

  GatewayLog& log_;
  const ActionOutput output_;
  const LCID language_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable idle_;
  std::deque<ActionJob> queue_;
  int running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

/// Runs `job` on the calling thread: creates the action from CLASS_ID_STR, sets its
/// language, and calls Execute with no host object, CFG_STR (none when empty), EXEC_TIME in
/// seconds (at least one minute) and a MESSAGES document holding the triggering message, or
/// no message for a task. On success `*messages` holds what the action returned; a message
/// whose phone is not a number (core/phone_number.h) is left out with a warning naming the
/// action, the task and the number. A failure is logged with the component's own text for
/// its code. Returns the result code.
HRESULT RunAction(const ActionJob& job, LCID language, GatewayLog& log,
                  std::vector<OutgoingMessage>* messages);
