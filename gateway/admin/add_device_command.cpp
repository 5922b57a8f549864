/*
 * Adds a device from the add-device options. It first creates the device agent of --clsid, so a
 * class identifier with no agent is refused before anything is written. It then builds the device
 * record from the options and saves it with CreateDevice. The outcome, exit code included, comes
 * from ReportSave. The agent is used only to count the module positions.
 */
#include "gateway/admin/add_device_command.h"

#include <memory>

#include "configdb/device_store.h"
#include "gateway/admin/admin_reports.h"
#include "gateway/devices/agent_host.h"
#include "platform/exit_codes.h"

namespace {

// The language value handed to AgentHost::Create; nothing else in this file uses it.
constexpr LONG kAgentLanguage = 1049;

}  // namespace

int AddDevice(DbConnection& db, const AdminOptions& options, std::ostream& out, std::ostream& err) {
  // The parser requires name, clsid and config for add-device, so these lookups always find an
  // entry.
  const std::string& class_id = options.find("clsid")->second;
  std::unique_ptr<AgentHost> agent;
  const HRESULT created = AgentHost::Create(class_id, kAgentLanguage, &agent);
  if (FAILED(created)) {
    err << "No device agent with the class identifier " << class_id << ": "
        << DescribeResult(created, GatewayResultText(created)) << "\n";
    return kExitFailure;
  }
  DeviceRecord device;
  device.name = options.find("name")->second;
  device.class_id = class_id;
  device.parameters = options.find("config")->second;
  // An agent that reports no module count gets a single position, so the device still has module
  // 1.
  device.positions = NewDevicePositions(static_cast<int>(agent->ModuleCount().value_or(1)));
  int id = 0;
  DbError error;
  const SaveResult result = CreateDevice(db, device, DefaultRuleChoice{}, &id, &error);
  return ReportSave(result, error,
                    "Added device \"" + device.name + "\" (thread " + std::to_string(id) +
                        ") with " + std::to_string(device.positions.size()) +
                        " module position(s); module 1 is in use.\n",
                    "The device was not added", out, err);
}
