// Everything the gateway runs between its start and its stop: the device workers, the
// messages service, the schedule service and the action workers, over one configuration
// snapshot.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "gateway/runtime/action_runner.h"
#include "gateway/clients/client_service.h"
#include "gateway/devices/device_state_file.h"
#include "gateway/devices/device_worker.h"
#include "gateway/common/config_snapshot.h"
#include "gateway/runtime/incoming_processor.h"
#include "gateway/runtime/queue_upkeep.h"
#include "gateway/runtime/schedule_runner.h"
#include "gateway/rules/send_router.h"

/// The service's times and limits, with the defaults of a running gateway.
struct GatewayOptions {
  DeviceWorkerSettings device;
  QueueUpkeepIntervals upkeep;
  std::chrono::milliseconds tick{200};  // between two rounds of the messages service
  int action_threads = 2;
  std::string client_listen_address;  // the client service's address; empty: all interfaces
  std::filesystem::path device_state_file;  // where the devices' states are shown; empty: nowhere
};

class GatewayRuntime {
 public:
  /// `log` must outlive the runtime; `database` opens the connections of its threads.
  GatewayRuntime(GatewayConfig config, ConnectionSettings database, GatewayLog& log,
                 GatewayOptions timings = {});
  GatewayRuntime(const GatewayRuntime&) = delete;
  GatewayRuntime& operator=(const GatewayRuntime&) = delete;
  ~GatewayRuntime();

  /// Opens the service's own connection, puts back into the queue what a stopped service
  /// left with a device, starts a worker per enabled device, the client service and the
  /// start tasks. False when the database or the client service's port fails.
  bool Start(DbError* error);

  /// One round of the messages and schedule services; false on a database failure (the
  /// next round tries again).
  bool Tick(DbError* error);

  /// Runs the stop tasks, lets running actions finish and stops the devices.
  void Stop();

  /// Messages were queued: the device workers look at the queue now.
  void WakeSenders();

  std::chrono::milliseconds TickInterval() const { return options_.tick; }
  const GatewayConfig& Config() const { return config_; }

 private:
  void QueueActionOutput(const ActionJob& job, std::vector<OutgoingMessage> messages);
  void StartDevices();
  bool StartClientService();
  void ShowDeviceStates();

  const GatewayConfig config_;
  const ConnectionSettings database_;
  GatewayLog& log_;
  const GatewayOptions options_;
  RuleSendRouter router_;
  DeviceAvailability availability_;
  std::unique_ptr<DbConnection> connection_;
  std::unique_ptr<MessageStore> store_;
  std::unique_ptr<ActionRunner> actions_;
  std::unique_ptr<IncomingProcessor> incoming_;
  std::unique_ptr<QueueUpkeep> upkeep_;
  std::unique_ptr<ScheduleRunner> schedule_;
  std::vector<std::unique_ptr<DeviceWorker>> devices_;
  std::unique_ptr<ClientService> clients_;
  std::optional<DeviceStates> shown_states_;
};
