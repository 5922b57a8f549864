/*
 * Runs the device's life cycle on its own thread. Run opens the database, creates the agent,
 * connects and then serves, pausing with a growing backoff after each failed step. Stop and Wake
 * reach the thread only through mutex_, wake_, stopping_ and woken_. Results that suggest a lost
 * device trigger a probe, and a failed probe drops the connection but keeps the agent.
 */
#include "gateway/devices/device_worker.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/result_codes.h"
#include "platform/clock.h"

namespace {

// Results that may mean the device is gone: the agent is disconnected, the device stopped
// answering, or the port or socket failed. Any of them makes the worker ask the device
// whether it still answers; the answer decides.
constexpr std::array kSuspectCodes = {
    SMS_E_NOT_CONNECTED, SMS_E_NO_ANSWER,       SMS_E_TIMEOUT, SMS_E_TRANSFER_ERRORS,
    SMS_E_TRANSFER_END,  SMS_E_PORT_ACCESS,     E_FAIL,
};

/// Platform errors (0x8007xxxx) come from the port or socket itself.
constexpr bool IsPlatformError(HRESULT code) {
  // Compares the top 16 bits: 0x80070005 matches, but E_FAIL (0x80004005) does not, which is why
  // E_FAIL is in the list.
  return (static_cast<std::uint32_t>(code) & 0xFFFF0000u) == 0x80070000u;
}

}  // namespace

DeviceWorker::DeviceWorker(DeviceSetup device, const SendRouter& router,
                           DeviceAvailability& devices, ConnectionSettings database,
                           GatewayLog& log, DeviceWorkerSettings settings)
    : device_(std::move(device)),
      router_(router),
      devices_(devices),
      database_settings_(std::move(database)),
      log_(log),
      settings_(settings),
      subsystem_("device '" + device_.name + "'"),
      backoff_(settings.first_backoff, settings.longest_backoff) {}

DeviceWorker::~DeviceWorker() { Stop(); }

void DeviceWorker::Start() {
  // While the thread is running, a second Start does nothing.
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void DeviceWorker::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that a Pause between its predicate check and its wait cannot miss the
    // notify.
    stopping_ = true;
  }
  wake_.notify_all();
  // The join waits for the current agent call and for Shutdown to finish.
  if (thread_.joinable()) thread_.join();
}

void DeviceWorker::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

bool DeviceWorker::Pause(std::chrono::milliseconds pause, bool wakeable) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, pause, [&] { return stopping_ || (wakeable && woken_); });
  // Only a wakeable pause consumes woken_, so a Wake that arrives during a backoff pause is kept
  // for the next queue wait.
  if (wakeable) woken_ = false;
  return !stopping_;
}

bool DeviceWorker::Stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void DeviceWorker::LogDb(std::string_view what, const DbError& error) {
  log_.Error(subsystem_, std::string(what) + ": " + DatabaseErrorText(error));
}

void DeviceWorker::Run() {
  if (OpenDatabase()) {
    while (!Stopping()) {
      // Each step is retried after its pause: a kept host_ skips creation, and connected_ skips
      // connecting.
      if (!host_ && !CreateAgent()) {
        Pause(backoff_.Next(), false);
      } else if (!connected_ && !ConnectDevice()) {
        Pause(backoff_.Next(), false);
      } else if (!Serve()) {
        Pause(backoff_.Next(), false);
      }
    }
  }
  // Runs even when the database never opened, so the device is always marked disconnected.
  Shutdown();
}

bool DeviceWorker::OpenDatabase() {
  while (!Stopping()) {
    DbError error;
    database_ = DbConnection::Open(database_settings_, &error);
    if (database_) {
      store_ = std::make_unique<MessageStore>(*database_);
      return true;
    }
    LogDb("cannot open the database", error);
    Pause(backoff_.Next(), false);
  }
  return false;
}

bool DeviceWorker::CreateAgent() {
  const HRESULT result = AgentHost::Create(device_.class_id, device_.lang_id, &host_);
  if (SUCCEEDED(result)) return true;
  log_.Error(subsystem_, "cannot create the agent " + device_.class_id + ": " +
                             DescribeResult(result, GatewayResultText(result)));
  return false;
}

bool DeviceWorker::ConnectDevice() {
  const HRESULT result = host_->Connect(device_.parameters);
  if (FAILED(result)) {
    log_.Warning(subsystem_, "cannot connect: " + DescribeResult(result, host_->ResultText(result)));
    devices_.SetConnected(device_.thread_id, false);
    return false;
  }
  log_.Info(subsystem_, "connected");
  connected_ = true;
  devices_.SetConnected(device_.thread_id, true);
  // Set to now, so the first Serve polls the modules at once.
  next_poll_ = SteadyNow();
  return true;
}

void DeviceWorker::DropDevice(HRESULT cause) {
  log_.Warning(subsystem_, "device lost: " + DescribeResult(cause, host_->ResultText(cause)));
  devices_.SetConnected(device_.thread_id, false);
  // host_ is kept, so Run reconnects the same agent instead of creating a new one.
  host_->Disconnect();
  connected_ = false;
}

void DeviceWorker::Shutdown() {
  devices_.SetConnected(device_.thread_id, false);
  if (host_ && connected_) host_->Disconnect();
  connected_ = false;
  host_.reset();
  // The store is reset before the connection it was built on.
  store_.reset();
  database_.reset();
}

bool DeviceWorker::Suspect(HRESULT code) const {
  return IsPlatformError(code) ||
         std::find(kSuspectCodes.begin(), kSuspectCodes.end(), code) != kSuspectCodes.end();
}

bool DeviceWorker::Probe() {
  // Connecting a connected agent only asks the device whether it still answers (1); a
  // device that does not is disconnected by the agent itself.
  const HRESULT result = host_->Connect(device_.parameters);
  if (FAILED(result)) {
    DropDevice(result);
    return false;
  }
  // Only a device that answers resets the backoff, so repeated failed connects keep growing the
  // pause.
  backoff_.Reset();
  return true;
}

bool DeviceWorker::Serve() {
  if (SteadyNow() >= next_poll_) {
    if (!Probe() || !PollModules()) return false;
    next_poll_ = SteadyNow() + settings_.poll_interval;
  }
  bool sent_any = false;
  if (!SendRound(&sent_any)) return false;
  if (sent_any) return true;  // more may be waiting: look again at once
  const auto until_poll =
      std::chrono::duration_cast<std::chrono::milliseconds>(next_poll_ - SteadyNow());
  // Waits until the next poll, but at most queue_interval. With 400 ms left and a 1000 ms interval
  // it waits 400 ms; an overdue poll gives 0; a Wake cuts the wait short.
  Pause(std::clamp(until_poll, std::chrono::milliseconds(0), settings_.queue_interval), true);
  return true;
}
