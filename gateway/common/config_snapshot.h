// A snapshot of the configuration the gateway runs by: devices with their modules, send and
// receive rules with their links, users, actions, tasks, and the service parameters. It is
// loaded once and then only looked at, so any thread may share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configdb/config_records.h"

/// A usable module (SIM position) of a device; blank positions are left out.
struct ModuleConfig {
  int32_t id = 0;   // ID of SMS_MODULES
  int32_t num = 0;  // the module number the agent knows
  bool enabled = false;
};

/// A device thread (TYPE_ID 5) with the agent that drives it.
struct DeviceConfig {
  int32_t thread_id = 0;
  std::string name;
  bool enabled = false;  // TH_ENABLED is 1
  std::string class_id;    // DeviceCLSID, braced
  std::string parameters;  // DeviceParameters, the agent's configuration string
  std::vector<ModuleConfig> modules;  // by NUM
};

/// A send or a receive rule. `body` is empty for send rules.
struct RuleConfig {
  int32_t id = 0;
  std::string name;
  std::string prefix;  // trimmed; "*" matches every number
  std::string body;    // trimmed; "*" matches every text
  bool enabled = false;
  std::vector<int32_t> module_ids;  // in ORDER_NUM order
  std::vector<int32_t> user_ids;    // in ORDER_NUM order
  std::vector<int32_t> action_ids;  // in stored order
};

struct UserConfig {
  int32_t id = 0;
  std::string name;
  bool enabled = false;
  std::string password;  // as the client types it: the stored value without its "*" mark
};

struct ActionConfig {
  int32_t id = 0;
  std::string name;
  std::string class_id;  // CLASS_ID_STR, braced
  std::string config;    // CFG_STR
  bool enabled = false;
  int32_t exec_time_minutes = 1;
};

/// A task of the schedule service. Date-times are day counts (platform/day_count.h), local time.
struct TaskConfig {
  int32_t id = 0;
  std::string name;
  TaskType type = TaskType::kPeriodic;
  double date_start = 0;
  std::optional<double> date_stop;  // none: no end
  double task_time = 0;    // periodic: the period as a time of day; weekly, monthly: the run's time
  int32_t week_days = 0;   // week_day bits, for kWeekDays
  int32_t month_day = 0;   // 1 to 31, for kMonthly
  bool enabled = false;
  std::vector<int32_t> action_ids;
};

/// The service parameters, each with the default a database without the value gets.
struct ServiceParameters {
  int32_t log_level = 254;              // LogLevel of thread 1
  int32_t tcpip_port = 20002;           // TCPIPPort of thread 4
  int32_t send_max_part_msg = 5;        // SMSSendMaxPartMsg of the client service
  int32_t send_from_db = 0;             // SMSSendFromDB of the messages service (1 = on)
  int32_t send_from_db_time = 10;       // SMSSendFromDBTime, seconds between scans
  int32_t send_timeout = 1440;          // SMSSendTimeout, minutes in the queue
  int32_t save_time = 0;                // SMSSaveTime, days kept (0 = no limit)
  int32_t save_del_unreaded = 0;        // SMSSaveDelUnreaded (1 = also unread ones)
  int32_t recv_concat_timeout = 300;    // SMSRecvConcatTimeout, seconds (0 = do not wait)
  int32_t send_msg_max_time = 1440;     // SendMsgMaxTime of thread 5
};

struct GatewayConfig {
  std::vector<DeviceConfig> devices;  // every device thread, enabled or not
  std::vector<RuleConfig> send_rules;  // by ID; rule 1 is the default
  std::vector<RuleConfig> recv_rules;  // by ID; rule 1 is the default
  std::vector<UserConfig> users;
  std::vector<ActionConfig> actions;
  std::vector<TaskConfig> tasks;
  std::vector<ServiceEntry> services;  // threads of TYPE_ID above 6 with their switches
  ServiceParameters parameters;

  /// The devices whose threads are switched on.
  std::vector<const DeviceConfig*> EnabledDevices() const;
  /// Whether the service thread of `type_id` (7 messages, 8 clients, 9 schedule...) is
  /// switched on; false when the database has no such thread.
  bool ServiceEnabled(int32_t type_id) const;
  /// Lookups by ID; null when there is none.
  const ActionConfig* FindAction(int32_t id) const;
  const UserConfig* FindUser(int32_t id) const;
  const DeviceConfig* FindDevice(int32_t thread_id) const;
};
