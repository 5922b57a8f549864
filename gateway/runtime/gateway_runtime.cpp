/*
 * Builds and runs the gateway from one configuration. Start opens the database, requeues
 * unanswered messages, and sets up the action runner, whose output is written back to the queue
 * through QueueActionOutput. It then sets up incoming processing, queue upkeep, the optional
 * scheduler, one worker per enabled device, and the optional client service. Tick drives
 * processing, upkeep, the schedule and the device-state file, and Stop tears everything down
 * roughly in reverse.
 */
#include "gateway/runtime/gateway_runtime.h"

#include <map>

#include "platform/clock.h"

namespace {

constexpr int32_t kClientServiceType = 8;
constexpr int32_t kScheduleServiceType = 9;

// Only enabled modules reach the device, each as its ID and number.
DeviceSetup SetupOf(const DeviceConfig& device) {
  DeviceSetup setup;
  setup.thread_id = device.thread_id;
  setup.name = device.name;
  setup.class_id = device.class_id;
  setup.parameters = device.parameters;
  for (const ModuleConfig& module : device.modules) {
    if (module.enabled) setup.modules.push_back({module.id, module.num});
  }
  return setup;
}

LocalTime LocalNow() { return LocalTimeFromSystem(SystemNow()); }

}  // namespace

// router_ is built from the config_ member, since the `config` parameter has already been moved
// from.
GatewayRuntime::GatewayRuntime(GatewayConfig config, ConnectionSettings database,
                               GatewayLog& log, GatewayOptions timings)
    : config_(std::move(config)),
      database_(std::move(database)),
      log_(log),
      options_(timings),
      router_(config_) {}

GatewayRuntime::~GatewayRuntime() { Stop(); }

bool GatewayRuntime::Start(DbError* error) {
  connection_ = DbConnection::Open(database_, error);
  // On failure Start returns false, with `error` filled in by the database layer; whatever was
  // already created is released by Stop.
  if (!connection_) return false;
  store_ = std::make_unique<MessageStore>(*connection_);
  if (!store_->RequeueUnanswered(error)) return false;
  actions_ = std::make_unique<ActionRunner>(
      log_, [this](const ActionJob& job, std::vector<OutgoingMessage> messages) {
        QueueActionOutput(job, std::move(messages));
      },
      ActionRunnerOptions{options_.action_threads});
  incoming_ = std::make_unique<IncomingProcessor>(*store_, config_, *actions_, log_);
  upkeep_ = std::make_unique<QueueUpkeep>(*store_, config_.parameters, log_, options_.upkeep);
  if (config_.ServiceEnabled(kScheduleServiceType)) {
    schedule_ = std::make_unique<ScheduleRunner>(config_, *actions_);
    // Start tasks are submitted before any device starts.
    schedule_->RunServiceEvent(TaskType::kOnServiceStart, LocalNow());
  }
  StartDevices();
  // Devices run even if the client service fails to start; only that service's result is returned.
  return StartClientService();
}

bool GatewayRuntime::StartClientService() {
  if (!config_.ServiceEnabled(kClientServiceType)) return true;
  ClientServiceSettings settings;
  settings.listen_address = options_.client_listen_address;
  settings.port = static_cast<std::uint16_t>(config_.parameters.tcpip_port);
  settings.requests.max_parts_per_message = config_.parameters.send_max_part_msg;
  clients_ = std::make_unique<ClientService>(settings, database_, log_);
  return SUCCEEDED(clients_->Start());
}

void GatewayRuntime::StartDevices() {
  for (const DeviceConfig* device : config_.EnabledDevices()) {
    auto worker = std::make_unique<DeviceWorker>(SetupOf(*device), router_, availability_,
                                                 database_, log_, options_.device);
    worker->Start();
    devices_.push_back(std::move(worker));
  }
  log_.Info("service", std::to_string(devices_.size()) + " device(s) started");
}

bool GatewayRuntime::Tick(DbError* error) {
  bool queued = false;
  // The && skips upkeep when incoming processing fails, and `queued` then stays false; the
  // schedule and device states are still updated.
  const bool done = incoming_->Process(error) &&
                    upkeep_->Tick(SteadyNow(), &queued, error);
  if (queued) WakeSenders();
  if (schedule_) schedule_->Tick(LocalNow());
  ShowDeviceStates();
  return done;
}

void GatewayRuntime::ShowDeviceStates() {
  if (options_.device_state_file.empty()) return;
  DeviceStates states;
  const std::set<int32_t> connected = availability_.Connected();
  for (const DeviceConfig* device : config_.EnabledDevices()) {
    states[device->thread_id] = connected.count(device->thread_id) != 0;
  }
  // The file is rewritten only on a change. shown_states_ is updated only after a successful
  // write, so a failed write is retried on the next tick.
  if (shown_states_ == states) return;
  if (WriteDeviceStates(options_.device_state_file, states)) shown_states_ = std::move(states);
}

void GatewayRuntime::Stop() {
  if (clients_) {
    clients_->Stop();
    clients_.reset();
  }
  // The stop tasks are waited for; other actions still queued are dropped.
  bool stop_tasks_started = false;
  if (schedule_) {
    // RunServiceEvent reports how many stop tasks it started; only when at least one started does
    // Stop wait for the runner to go idle.
    stop_tasks_started = schedule_->RunServiceEvent(TaskType::kOnServiceStop, LocalNow()) > 0;
    schedule_.reset();
  }
  if (actions_) {
    if (stop_tasks_started) actions_->WaitIdle();
    actions_->Shutdown();
  }
  // Devices stop after the action runner, and the store and connection go last, since the other
  // parts were built on them.
  for (auto& worker : devices_) worker->Stop();
  devices_.clear();
  incoming_.reset();
  upkeep_.reset();
  actions_.reset();
  store_.reset();
  connection_.reset();
  if (!options_.device_state_file.empty()) {
    std::error_code ignored;
    // The error_code overload keeps a missing file from throwing, and clearing shown_states_ makes
    // a later start write the file afresh.
    std::filesystem::remove(options_.device_state_file, ignored);
    shown_states_.reset();
  }
}

void GatewayRuntime::WakeSenders() {
  for (auto& worker : devices_) worker->Wake();
}

// Runs on an action worker, which keeps a connection of its own for the life of the thread.
void GatewayRuntime::QueueActionOutput(const ActionJob& job,
                                       std::vector<OutgoingMessage> messages) {
  // Each action worker opens its own connection the first time it needs one and keeps it, keyed by
  // data source. An entry that failed to open stays null and is retried on the next call.
  thread_local std::map<std::string, std::unique_ptr<DbConnection>> connections;
  auto& connection = connections[database_.data_source];
  DbError error;
  if (!connection) connection = DbConnection::Open(database_, &error);
  if (!connection || !MessageStore(*connection).Enqueue(messages, &error)) {
    log_.Error("actions", "the " + std::to_string(messages.size()) + " message(s) of action \"" +
                              job.action.name + "\" were not queued: " + DatabaseErrorText(error));
    return;
  }
  // Devices are woken only once the messages are actually queued.
  WakeSenders();
}
