/*
 * Runs configured actions as in-process components. RunAction creates the component from its class
 * ID string and writes the triggering message, if any, into an XML message list. It passes that
 * list to Execute as an in-out string and reads the returned list back as messages to send.
 * ActionRunner feeds RunAction from a mutex-guarded queue served by worker threads and hands
 * non-empty output to its callback. A count of jobs in progress, together with the queue, tells
 * WaitIdle when all work is done.
 */
#include "gateway/runtime/action_runner.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "core/phone_number.h"
#include "core/printable_text.h"
#include "core/sms_interfaces.h"
#include "core/sms_list.h"
#include "platform/bstr.h"
#include "platform/com_create.h"
#include "platform/day_count.h"
#include "platform/guid.h"
#include "platform/result_text.h"
#include "platform/utf.h"

namespace {

constexpr LONG kSecondsPerMinute = 60;

// Names the action in every log line it causes.
std::string Subsystem(const ActionConfig& action) { return "action '" + action.name + "'"; }

std::string HexCode(HRESULT code) {
  char text[16];
  // The cast to unsigned prints a negative code as eight hex digits, e.g. -1 as 0xFFFFFFFF; the
  // 16-byte buffer holds those ten characters and the terminator.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

// The record an action sees of a received message.
std::unique_ptr<CSMSMessage> RecordOf(const IncomingMessage& message) {
  // Times are stored as day counts and converted to SYSTEMTIME; the service-centre time is set
  // only when the message has one.
  auto record = std::make_unique<CSMSMessage>();
  record->type = sms_type::kDeliver;
  record->direct = sms_direct::kIncoming;
  record->phone = Utf16FromUtf8(message.phone);
  record->sms_text = Utf16FromUtf8(message.text);
  record->sc_phone = Utf16FromUtf8(message.sc_phone);
  if (message.sc_time) record->sc_time = DayCountToSystemTime(*message.sc_time);
  record->time = DayCountToSystemTime(message.time_received);
  record->group_id = message.group_id;
  record->group_count = message.group_count;
  record->group_index = message.group_index;
  record->id = static_cast<int32_t>(message.id);
  record->id_thread = message.thread_id;
  record->id_module = message.module_id;
  record->id_rule = message.rule_id;
  return record;
}

HRESULT MessageDocument(const ActionJob& job, BStr* document) {
  CSMSList list;
  // A task has no trigger, so its document holds an empty list.
  if (job.trigger) {
    std::unique_ptr<CSMSMessage> record = RecordOf(*job.trigger);
    // The record also carries the running action's own ID.
    record->id_action = job.action.id;
    list.Add(std::move(record));
  }
  std::u16string text;
  // On a save failure `*document` is left untouched.
  if (const HRESULT hr = list.SaveXml(&text); FAILED(hr)) return hr;
  *document = BStr(text);
  return S_OK;
}

void LogRefusedPhone(GatewayLog& log, const ActionJob& job, std::u16string_view phone) {
  // The suffix appears only for a task run, so an action triggered by a message logs just the
  // phone.
  const std::string run_by = job.task.empty() ? std::string() : " (run by task '" + job.task + "')";
  log.Warning(Subsystem(job.action), "a message to \"" + Utf8FromUtf16(PrintableText(phone)) +
                                         "\" was not queued: the phone is not a number" + run_by);
}

// A number that is not one could reach a modem as a command line: such a message is left
// out, and the rest still go.
std::vector<OutgoingMessage> OutgoingOf(const CSMSList& list, const ActionJob& job,
                                        GatewayLog& log) {
  std::vector<OutgoingMessage> messages;
  for (size_t i = 0; i < list.Count(); ++i) {
    const CSMSMessage& record = *list.At(i);
    if (!IsPhoneNumber(record.phone)) {
      LogRefusedPhone(log, job, record.phone);
      continue;
    }
    OutgoingMessage message;
    // The phone is trimmed only after it has passed IsPhoneNumber.
    message.phone = TrimmedPhone(Utf8FromUtf16(record.phone));
    message.text = Utf8FromUtf16(record.sms_text);
    message.group_id = record.group_id;
    message.group_count = record.group_count;
    message.group_index = record.group_index;
    // Origin and action ID come from the job, not from the record.
    message.origin = job.origin;
    message.action_id = job.action.id;
    messages.push_back(std::move(message));
  }
  return messages;
}

// The component's own text for `code`; the message tables when it gives none.
std::string ResultText(const ComPtr<ISMSAction>& action, HRESULT code, LCID language) {
  // Falls back to the message tables when the component lacks ISMSComponent, the call fails, or it
  // returns empty text.
  ComPtr<ISMSComponent> component;
  BStr text;
  if (SUCCEEDED(action.As(component)) &&
      SUCCEEDED(component->GetResultInfo(code, text.Put())) && !text.View().empty()) {
    return text.Utf8();
  }
  std::u16string table_text;
  LookupResultText(code, language, &table_text);
  return Utf8FromUtf16(table_text);
}

void LogFailure(GatewayLog& log, const ActionJob& job, std::string_view what, HRESULT code,
                const std::string& text) {
  log.Error(Subsystem(job.action), std::string(what) + ": " + HexCode(code) + " " + text);
}

HRESULT CreateAction(const ActionJob& job, LCID language, GatewayLog& log,
                     ComPtr<ISMSAction>* action) {
  // An unparsable class ID is logged and returned as CO_E_CLASSSTRING, just like a failed create.
  const std::optional<GUID> clsid = ParseGuid(job.action.class_id);
  HRESULT hr = CO_E_CLASSSTRING;
  if (clsid) {
    hr = CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, ISMSAction::iid,
                          action->PutVoid());
  }
  if (FAILED(hr)) {
    LogFailure(log, job, "cannot create " + job.action.class_id, hr,
               ResultText(*action, hr, language));
    return hr;
  }
  ComPtr<ISMSComponent> component;
  // The language is set only on components that support ISMSComponent, and a failure there is
  // ignored.
  if (SUCCEEDED(action->As(component))) component->SetLangID(static_cast<LONG>(language));
  return S_OK;
}

LONG TimeLimitSeconds(const ActionConfig& action) {
  // Zero or a negative number of minutes becomes one minute: 0 gives 60 s and 5 gives 300 s.
  return std::max<LONG>(action.exec_time_minutes, 1) * kSecondsPerMinute;
}

}  // namespace

HRESULT RunAction(const ActionJob& job, LCID language, GatewayLog& log,
                  std::vector<OutgoingMessage>* messages) {
  // Cleared first, so every failure path returns with an empty list.
  messages->clear();
  ComPtr<ISMSAction> action;
  if (const HRESULT hr = CreateAction(job, language, log, &action); FAILED(hr)) return hr;
  BStr document;
  if (const HRESULT hr = MessageDocument(job, &document); FAILED(hr)) {
    LogFailure(log, job, "cannot build the message document", hr, "");
    return hr;
  }
  BStr config;
  if (!job.action.config.empty()) config = BStr::FromUtf8(job.action.config);
  // Detach hands the BSTR to Execute as an in-out argument. Reset then takes whatever string the
  // component left there, so the returned document is read from it and freed with `document`.
  BSTR in_out = document.Detach();
  const HRESULT hr = action->Execute(nullptr, config.Get(), TimeLimitSeconds(job.action), &in_out);
  document.Reset(in_out);
  if (FAILED(hr)) {
    LogFailure(log, job, "failed", hr, ResultText(action, hr, language));
    return hr;
  }
  CSMSList returned;
  if (const HRESULT load = returned.LoadXml(document.View()); FAILED(load)) {
    LogFailure(log, job, "returned an unreadable message list", load, "");
    return load;
  }
  *messages = OutgoingOf(returned, job, log);
  // Execute's own code is returned, so a success code other than S_OK reaches the caller.
  return hr;
}

ActionRunner::ActionRunner(GatewayLog& log, ActionOutput output, ActionRunnerOptions options)
    : log_(log), output_(std::move(output)), language_(options.language) {
  const int threads = std::max(options.threads, 1);
  // Workers start only in the constructor body, after every member they read is set up.
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

ActionRunner::~ActionRunner() { Shutdown(); }

void ActionRunner::Submit(ActionJob job) {
  {
    std::lock_guard lock(mutex_);
    // Once stopping, a job is neither queued nor logged, so the queue stays empty from Shutdown
    // on.
    if (stopping_) return;
    queue_.push_back(std::move(job));
  }
  // Notifying after the lock is released lets the woken worker take the mutex at once.
  work_ready_.notify_one();
}

void ActionRunner::WaitIdle() {
  std::unique_lock lock(mutex_);
  // A job that has been taken but not finished counts through running_, so the wait does not end
  // while one is in flight.
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void ActionRunner::Shutdown() {
  std::deque<ActionJob> dropped;
  {
    std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit Shutdown, returns here.
    if (stopping_) return;
    stopping_ = true;
    // The swap empties the queue under the lock, so the dropped jobs can be logged after it is
    // released.
    dropped.swap(queue_);
  }
  work_ready_.notify_all();
  // Waiting WaitIdle callers are woken to recheck now that the queue is empty.
  idle_.notify_all();
  for (const ActionJob& job : dropped) {
    log_.Warning(Subsystem(job.action), "not run: the service is stopping");
  }
  // Joining waits for runs already under way, which cannot be interrupted.
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void ActionRunner::WorkerLoop() {
  // Each worker takes the configured locale before running any component.
  SetThreadLocale(language_);
  std::unique_lock lock(mutex_);
  while (true) {
    work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // The wait ends either for work or for stopping. Shutdown empties the queue and Submit refuses
    // afterwards, so an empty queue here means stop.
    if (queue_.empty()) return;  // stopping
    ActionJob job = std::move(queue_.front());
    queue_.pop_front();
    // Counting the job before unlocking keeps WaitIdle from seeing an empty queue with nothing
    // running while this job is in flight.
    ++running_;
    lock.unlock();
    RunGuarded(job);
    lock.lock();
    --running_;
    // Only the last job to finish with nothing queued wakes WaitIdle.
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

void ActionRunner::RunGuarded(const ActionJob& job) {
  // An exception that escaped the thread function would call std::terminate, so failures from the
  // action or the output callback are logged instead.
  try {
    std::vector<OutgoingMessage> messages;
    if (SUCCEEDED(RunAction(job, language_, log_, &messages)) && !messages.empty()) {
      output_(job, std::move(messages));
    }
  } catch (const std::exception& failure) {
    log_.Error(Subsystem(job.action), std::string("run failed: ") + failure.what());
  } catch (...) {
    log_.Error(Subsystem(job.action), "run failed");
  }
}
