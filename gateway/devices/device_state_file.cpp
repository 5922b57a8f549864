/*
 * Keeps the device states as one text line per device thread. The whole file is written through
 * ReplaceFileAtomically and parsed back by ReadDeviceStates.
 */
#include "gateway/devices/device_state_file.h"

#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace {

constexpr const char* kConnected = "connected";
constexpr const char* kDisconnected = "disconnected";
// Written by the service, read by administrators under their own accounts.
constexpr mode_t kStateFileMode = 0644;

}  // namespace

std::filesystem::path DeviceStateFileBeside(std::filesystem::path pid_file) {
  // Appends to the file name, so "gateway.pid" becomes "gateway.pid.devices".
  return pid_file += ".devices";
}

bool WriteDeviceStates(const std::filesystem::path& file, const DeviceStates& states) {
  std::ostringstream text;
  for (const auto& [thread_id, connected] : states) {
    // The map orders lines by thread: {7: false, 3: true} writes "3 connected" and then "7
    // disconnected", each separated by a tab.
    text << thread_id << '\t' << (connected ? kConnected : kDisconnected) << '\n';
  }
  return !ReplaceFileAtomically(file, text.str(), kStateFileMode);
}

std::optional<DeviceStates> ReadDeviceStates(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  DeviceStates states;
  int32_t thread_id = 0;
  std::string state;
  while (in >> thread_id >> state) states[thread_id] = state == kConnected;
  return states;
}
