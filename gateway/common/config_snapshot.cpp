/*
 * Answers lookups on a loaded GatewayConfig by linear scans over its vectors: the switched-on
 * devices, whether a service thread is on, and single records by ID. Each pointer returned points
 * into the snapshot's own vectors, so it stays valid only while those vectors are left unchanged.
 */
#include "gateway/common/config_snapshot.h"

#include <algorithm>

namespace {

// Returns the first record whose `key` member equals `id`, so with duplicate IDs the earlier one
// wins; null when there is none.
template <typename Record>
const Record* FindById(const std::vector<Record>& records, int32_t Record::*key, int32_t id) {
  const auto found = std::find_if(records.begin(), records.end(),
                                  [&](const Record& record) { return record.*key == id; });
  return found == records.end() ? nullptr : &*found;
}

}  // namespace

std::vector<const DeviceConfig*> GatewayConfig::EnabledDevices() const {
  std::vector<const DeviceConfig*> enabled;
  for (const DeviceConfig& device : devices) {
    if (device.enabled) enabled.push_back(&device);
  }
  return enabled;
}

bool GatewayConfig::ServiceEnabled(int32_t type_id) const {
  // A type listed more than once counts as on when any one of its entries is enabled.
  return std::any_of(services.begin(), services.end(), [&](const ServiceEntry& service) {
    return service.type_id == type_id && service.enabled;
  });
}

const ActionConfig* GatewayConfig::FindAction(int32_t id) const {
  return FindById(actions, &ActionConfig::id, id);
}

const UserConfig* GatewayConfig::FindUser(int32_t id) const {
  return FindById(users, &UserConfig::id, id);
}

const DeviceConfig* GatewayConfig::FindDevice(int32_t thread_id) const {
  return FindById(devices, &DeviceConfig::thread_id, thread_id);
}
