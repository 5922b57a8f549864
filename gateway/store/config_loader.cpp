/*
 * Reads the whole gateway configuration over one connection into a fresh GatewayConfig. It loads
 * devices, send and receive rules, users, actions, tasks, services and service parameters in a
 * fixed order. The first failure stops the load and returns false, and the error is left in
 * `*error`. The rule loaders sort each rule table by ID before they attach the rule's module, user
 * and action links. Service parameters come last because some of them are found through the loaded
 * services' thread IDs.
 */
#include "gateway/store/config_loader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <variant>

#include "db/config_schema.h"
#include "configdb/action_store.h"
#include "configdb/device_store.h"
#include "configdb/rule_store.h"
#include "configdb/service_store.h"
#include "configdb/task_store.h"
#include "configdb/thread_parameters.h"
#include "configdb/user_store.h"

namespace {

// Where a service parameter lives: a fixed thread, or the thread of a service type.
struct ParameterSource {
  std::string_view name;
  // When `by_service_type` is set, this holds a TYPE_ID to look up among the services, not a
  // thread ID.
  int32_t thread;  // thread ID, or a service's TYPE_ID when `by_service_type`
  bool by_service_type;
  // A pointer to the int32_t member of ServiceParameters that receives the value.
  int32_t ServiceParameters::*field;
};

constexpr int32_t kMessagesService = reserved_thread::kMessagesServiceType;
constexpr int32_t kClientService = reserved_thread::kClientServiceType;

// Each entry names a parameter, where to find it, and the field it fills; LoadParameters walks the
// entries in this order.
constexpr std::array kParameterSources = {
    ParameterSource{"LogLevel", reserved_thread::kKernel, false, &ServiceParameters::log_level},
    ParameterSource{"TCPIPPort", reserved_thread::kNetwork, false, &ServiceParameters::tcpip_port},
    ParameterSource{"SMSSendMaxPartMsg", kClientService, true,
                    &ServiceParameters::send_max_part_msg},
    ParameterSource{"SMSSendFromDB", kMessagesService, true, &ServiceParameters::send_from_db},
    ParameterSource{"SMSSendFromDBTime", kMessagesService, true,
                    &ServiceParameters::send_from_db_time},
    ParameterSource{"SMSSendTimeout", kMessagesService, true, &ServiceParameters::send_timeout},
    ParameterSource{"SMSSaveTime", kMessagesService, true, &ServiceParameters::save_time},
    ParameterSource{"SMSSaveDelUnreaded", kMessagesService, true,
                    &ServiceParameters::save_del_unreaded},
    ParameterSource{"SMSRecvConcatTimeout", kMessagesService, true,
                    &ServiceParameters::recv_concat_timeout},
    ParameterSource{"SendMsgMaxTime", reserved_thread::kSendQueue, false,
                    &ServiceParameters::send_msg_max_time},
};

template <typename Entry>
std::vector<int32_t> EntryIds(const std::vector<Entry>& entries) {
  // Keeps the entries' order, so the links come out in the order the loader returned them.
  std::vector<int32_t> ids;
  ids.reserve(entries.size());
  for (const Entry& entry : entries) ids.push_back(entry.id);
  return ids;
}

bool LoadDevices(DbConnection& connection, std::vector<DeviceConfig>* devices, DbError* error) {
  std::vector<DeviceTreeNode> tree;
  if (!LoadDeviceTree(connection, &tree, error)) return false;
  for (const DeviceTreeNode& node : tree) {
    // The device's class ID and parameter text are read from thread parameters keyed by the device
    // node's ID.
    DeviceConfig device{node.id, node.name, node.enabled, {}, {}, {}};
    for (const DeviceTreeModule& module : node.modules) {
      device.modules.push_back({module.id, module.num, module.enabled});
    }
    if (!GetThreadParameterText(connection, node.id, thread_parameter::kDeviceClassId,
                                &device.class_id, error) ||
        !GetThreadParameterText(connection, node.id, thread_parameter::kDeviceParameters,
                                &device.parameters, error)) {
      return false;
    }
    devices->push_back(std::move(device));
  }
  return true;
}

// Fills the module, user and action links of `rule` in `direction`.
bool LoadRuleLinks(DbConnection& connection, RuleDirection direction, RuleConfig* rule,
                   DbError* error) {
  std::vector<RuleModule> modules;
  std::vector<UserEntry> users;
  std::vector<ActionEntry> actions;
  if (!LoadRuleModules(connection, rule->id, direction, &modules, error) ||
      !LoadRuleUsers(connection, rule->id, direction, &users, error) ||
      !LoadRuleActions(connection, rule->id, direction, &actions, error)) {
    return false;
  }
  rule->module_ids = EntryIds(modules);
  rule->user_ids = EntryIds(users);
  rule->action_ids = EntryIds(actions);
  return true;
}

bool LoadRuleTable(DbConnection& connection, RuleDirection direction,
                   std::vector<RuleConfig>* rules, DbError* error) {
  if (direction == RuleDirection::kSend) {
    std::vector<SendRuleEntry> entries;
    if (!LoadSendRules(connection, &entries, error)) return false;
    for (const auto& entry : entries) {
      // Send rule entries carry no body, so the body field stays empty for send rules.
      rules->push_back({entry.id, entry.name, entry.prefix, {}, entry.enabled, {}, {}, {}});
    }
  } else {
    std::vector<RecvRuleEntry> entries;
    if (!LoadRecvRules(connection, &entries, error)) return false;
    for (const auto& entry : entries) {
      rules->push_back({entry.id, entry.name, entry.prefix, entry.body, entry.enabled, {}, {}, {}});
    }
  }
  // Sorting by ID makes the rule order independent of the order the query returned them in.
  std::sort(rules->begin(), rules->end(),
            [](const RuleConfig& a, const RuleConfig& b) { return a.id < b.id; });
  // Links are loaded one rule at a time; on a failure, the rules before it keep their links and
  // the rest keep empty link lists.
  for (RuleConfig& rule : *rules) {
    if (!LoadRuleLinks(connection, direction, &rule, error)) return false;
  }
  return true;
}

bool LoadUserTable(DbConnection& connection, std::vector<UserConfig>* users, DbError* error) {
  std::vector<UserEntry> entries;
  if (!LoadUsers(connection, &entries, error)) return false;
  for (const UserEntry& entry : entries) {
    UserRecord record;
    if (!LoadUser(connection, entry.id, &record, error)) return false;
    // Only the ID comes from the list entry; the name, enabled flag and password come from the
    // full user record.
    users->push_back({entry.id, record.name, record.enabled, record.password});
  }
  return true;
}

bool LoadActionTable(DbConnection& connection, std::vector<ActionConfig>* actions,
                     DbError* error) {
  std::vector<ActionEntry> entries;
  if (!LoadActions(connection, &entries, error)) return false;
  for (const ActionEntry& entry : entries) {
    ActionRecord record;
    if (!LoadAction(connection, entry.id, &record, error)) return false;
    actions->push_back({entry.id, record.name, record.class_id, record.config, record.enabled,
                        record.exec_time});
  }
  return true;
}

bool LoadTaskTable(DbConnection& connection, std::vector<TaskConfig>* tasks, DbError* error) {
  std::vector<TaskEntry> entries;
  if (!LoadTasks(connection, &entries, error)) return false;
  for (const TaskEntry& entry : entries) {
    TaskRecord record;
    if (!LoadTask(connection, entry.id, &record, error)) return false;
    tasks->push_back({entry.id, record.name, record.type, record.date_start, record.date_stop,
                      record.task_time, record.week_days, record.month_day, record.enabled,
                      EntryIds(record.actions)});
  }
  return true;
}

// The thread that holds `source`, or nothing when the database has no such service.
std::optional<int32_t> ParameterThread(const ParameterSource& source,
                                       const std::vector<ServiceEntry>& services) {
  // Fixed-thread parameters never depend on the services.
  if (!source.by_service_type) return source.thread;
  const auto found = std::find_if(services.begin(), services.end(), [&](const ServiceEntry& s) {
    return s.type_id == source.thread;
  });
  // When several services share the type, the first one in `services` is used; when none has it,
  // the parameter is not read.
  if (found == services.end()) return std::nullopt;
  return found->id;
}

bool LoadParameters(DbConnection& connection, const std::vector<ServiceEntry>& services,
                    ServiceParameters* parameters, DbError* error) {
  for (const ParameterSource& source : kParameterSources) {
    const std::optional<int32_t> thread = ParameterThread(source, services);
    // A parameter that is skipped keeps the default value it got when the config was reset.
    if (!thread) continue;
    ThreadParameter value;
    if (!GetThreadParameter(connection, *thread, source.name, &value, error)) return false;
    // Only int32_t values are taken; a value of any other kind leaves the field unchanged.
    if (const auto* number = std::get_if<int32_t>(&value)) parameters->*source.field = *number;
  }
  return true;
}

}  // namespace

bool LoadGatewayConfig(DbConnection& connection, GatewayConfig* config, DbError* error) {
  *config = GatewayConfig{};
  // LoadServices must come before LoadParameters, which resolves service-type parameters through
  // config->services; the && stops at the first failing loader.
  return LoadDevices(connection, &config->devices, error) &&
         LoadRuleTable(connection, RuleDirection::kSend, &config->send_rules, error) &&
         LoadRuleTable(connection, RuleDirection::kReceive, &config->recv_rules, error) &&
         LoadUserTable(connection, &config->users, error) &&
         LoadActionTable(connection, &config->actions, error) &&
         LoadTaskTable(connection, &config->tasks, error) &&
         LoadServices(connection, &config->services, error) &&
         LoadParameters(connection, config->services, &config->parameters, error);
}
