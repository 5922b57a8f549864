// One device's worker thread: creates and connects the device's agent, sends the queued
// messages the send rules give it, polls its modules for received messages and status
// reports, and reconnects a device that was lost. Every call on the agent happens on this
// thread, so the agent never sees two calls at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/db_connection.h"
#include "gateway/devices/agent_host.h"
#include "gateway/rules/device_backoff.h"
#include "gateway/common/gateway_log.h"
#include "gateway/store/message_store.h"
#include "gateway/rules/send_routing.h"

/// An enabled, non-blank module of the device.
struct DeviceModule {
  int32_t id = 0;   // ID of SMS_MODULES
  int32_t num = 0;  // NUM: the number the agent knows the module by
};

/// The device as the configuration describes it.
struct DeviceSetup {
  int32_t thread_id = 0;
  std::string name;        // for the log
  std::string class_id;    // DeviceCLSID, braced
  std::string parameters;  // DeviceParameters, an SMSAGENT document
  LONG lang_id = 1049;
  std::vector<DeviceModule> modules;
};

/// The worker's times, with the defaults of a running gateway.
struct DeviceWorkerSettings {
  std::chrono::milliseconds poll_interval{10'000};       // between two polls of the modules
  std::chrono::milliseconds queue_interval{1'000};       // between two looks at the queue
  std::chrono::milliseconds first_backoff{10'000};       // after the first failed connect
  std::chrono::milliseconds longest_backoff{300'000};    // the pause stops growing here
  int queue_batch = 200;  // queued messages looked at per round
};

class DeviceWorker {
 public:
  /// A worker for `device`; nothing runs before Start. `router`, `devices` and `log` must
  /// outlive the worker. `database` opens the worker's own connection.
  DeviceWorker(DeviceSetup device, const SendRouter& router, DeviceAvailability& devices,
               ConnectionSettings database, GatewayLog& log, DeviceWorkerSettings settings = {});
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;
  /// Stops the worker.
  ~DeviceWorker();

  /// Starts the thread.
  void Start();

  /// Lets the current agent call finish, disconnects the device and ends the thread.
  void Stop();

  /// New messages were queued: look at the queue now instead of at the next interval.
  void Wake();

 private:
  void Run();
  bool OpenDatabase();
  bool CreateAgent();
  bool ConnectDevice();
  void DropDevice(HRESULT cause);
  void Shutdown();
  bool Serve();
  bool Probe();
  bool Suspect(HRESULT code) const;

  // Sending (device_worker_send.cpp).
  bool SendRound(bool* sent_any);
  bool SendPage(const std::vector<OutgoingMessage>& queued, bool* probed, bool* sent_any);
  bool SendOne(const OutgoingMessage& message, const ModuleChoice& choice);
  void StoreOutcome(int64_t id, HRESULT errcode, int32_t handle);

  // Receiving (device_worker_receive.cpp).
  struct RecordRule;
  static const RecordRule* RuleFor(int32_t type);
  bool PollModules();
  bool PollModule(const DeviceModule& module);
  bool TakeRecord(const DeviceModule& module, const CSMSMessage& record);
  void DeleteFromDevice(const DeviceModule& module, const CSMSMessage& record);
  void ForgetVanished(const DeviceModule& module, const CSMSList& records);
  bool StoreDelivered(const DeviceModule& module, const CSMSMessage& record);
  bool StoreReport(const DeviceModule& module, const CSMSMessage& record);
  bool StoreSubmitReport(const DeviceModule& module, const CSMSMessage& record);
  bool KeepOnDevice(const DeviceModule& module, const CSMSMessage& record);
  bool Discard(const DeviceModule& module, const CSMSMessage& record);
  bool ApplyReport(int32_t handle, int32_t status, int32_t errcode, const std::string& text);

  /// Waits `pause` or until stopped (or woken, when `wakeable`); false once stopping.
  bool Pause(std::chrono::milliseconds pause, bool wakeable);
  bool Stopping();
  void LogDb(std::string_view what, const DbError& error);

  /// A record stored but not yet deleted from the device: not stored again when listed again.
  struct UndeletedRecord {
    int32_t module_num = 0;
    int32_t module_index = 0;
    int32_t type = 0;
    int32_t handle = 0;
    std::u16string phone;
    std::u16string text;
    bool operator==(const UndeletedRecord&) const = default;
  };
  static UndeletedRecord KeyOf(const DeviceModule& module, const CSMSMessage& record);

  DeviceSetup device_;
  const SendRouter& router_;
  DeviceAvailability& devices_;
  ConnectionSettings database_settings_;
  GatewayLog& log_;
  DeviceWorkerSettings settings_;
  std::string subsystem_;

  // Owned by the worker thread.
  std::unique_ptr<DbConnection> database_;
  std::unique_ptr<MessageStore> store_;
  std::unique_ptr<AgentHost> host_;
  bool connected_ = false;
  DeviceBackoff backoff_;
  std::chrono::steady_clock::time_point next_poll_{};
  std::vector<UndeletedRecord> undeleted_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool woken_ = false;
  std::thread thread_;
};
