/*
 * Prints the gateway's devices and its unfinished outgoing messages as tab-separated lines for the
 * shell. ListDevices first loads the device tree from the database. It then asks, separately,
 * whether a service runs with the settings named by --config: it loads those settings, finds their
 * PID file, and reads the device state file beside it only when that PID file names a running
 * process. StateOf turns that optional map into one phrase per device. ListQueue reads at most
 * kListLimit unfinished messages and labels each by its processing state, and both functions pass
 * database failures to ReportDatabaseFailure.
 */
#include "gateway/admin/list_commands.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "configdb/device_store.h"
#include "gateway/admin/admin_reports.h"
#include "gateway/common/message_records.h"
#include "gateway/daemon/gateway_settings.h"
#include "gateway/devices/device_state_file.h"
#include "gateway/store/message_store.h"
#include "platform/exit_codes.h"
#include "platform/pid_file.h"

namespace {

constexpr int kListLimit = 1000;

// The devices' connection states as the running service last showed them; nothing while no
// service runs with these settings.
std::optional<DeviceStates> RunningServiceStates(const AdminOptions& options) {
  // Without --config, config_file stays empty and the choice of path is left to GatewayConfigPath.
  std::optional<std::filesystem::path> config_file;
  if (auto config = options.find("config"); config != options.end()) config_file = config->second;
  GatewaySettings settings;
  std::string problem;
  // Settings that fail to load give no states rather than an error, so the device list still
  // prints; the problem text is dropped.
  if (FAILED(LoadGatewaySettings(GatewayConfigPath(config_file), &settings, &problem))) {
    return std::nullopt;
  }
  const std::filesystem::path pid_file = PidFilePath(settings);
  // When the PID file names no running process, a state file left behind by a stopped service is
  // not read.
  if (!ReadRunningPid(pid_file)) return std::nullopt;
  return ReadDeviceStates(DeviceStateFileBeside(pid_file));
}

// There are three cases: no map at all, a thread missing from the map, and a thread whose flag is
// true or false. For example, states {3: true} give "connected" for thread 3 and "not run by the
// service" for thread 5.
std::string StateOf(const std::optional<DeviceStates>& states, int thread_id) {
  if (!states) return "service not running";
  const auto found = states->find(thread_id);
  if (found == states->end()) return "not run by the service";
  return found->second ? "connected" : "not connected";
}

}  // namespace

int ListDevices(DbConnection& db, const AdminOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<DeviceTreeNode> devices;
  DbError error;
  if (!LoadDeviceTree(db, &devices, &error)) {
    return ReportDatabaseFailure(err, "Cannot read the devices", error);
  }
  // The loop below prints nothing for an empty list, so this line is the whole output then.
  if (devices.empty()) out << "No devices.\n";
  // The states are read once, after the tree, so every device line shows the same snapshot.
  const std::optional<DeviceStates> states = RunningServiceStates(options);
  for (const DeviceTreeNode& device : devices) {
    out << device.id << "\t" << device.name << "\t" << (device.enabled ? "on" : "off") << "\t"
        << device.modules.size() << " module(s)\t" << StateOf(states, device.id) << "\n";
    for (const DeviceTreeModule& module : device.modules) {
      out << "\t" << module.num << "\t" << module.name << "\t"
          << (module.enabled ? "on" : "off") << "\n";
    }
  }
  return kExitOk;
}

int ListQueue(DbConnection& db, const AdminOptions&, std::ostream& out, std::ostream& err) {
  std::vector<OutgoingMessage> messages;
  DbError error;
  if (!MessageStore(db).LoadUnfinished(kListLimit, &messages, &error)) {
    return ReportDatabaseFailure(err, "Cannot read the queue", error);
  }
  if (messages.empty()) out << "The queue is empty.\n";
  for (const OutgoingMessage& message : messages) {
    // A message still queued is "queued"; otherwise one without a handle counts as being sent, and
    // one with a handle waits for its report.
    const char* state = message.process == out_process::kQueued ? "queued"
                        : message.handle == kNoHandle          ? "sending"
                                                               : "awaiting report";
    out << message.id << "\t" << message.phone << "\tuser " << message.user_id << "\t" << state;
    // Thread 0 stands for no device, so the column is left out.
    if (message.thread_id != 0) out << "\tdevice " << message.thread_id;
    out << "\n";
  }
  return kExitOk;
}
