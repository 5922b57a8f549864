#include "gateway/devices/device_state_file.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

constexpr const char* kConnected = "connected";
constexpr const char* kDisconnected = "disconnected";

}  // namespace

std::filesystem::path DeviceStateFileBeside(std::filesystem::path pid_file) {
  return pid_file += ".devices";
}

bool WriteDeviceStates(const std::filesystem::path& file, const DeviceStates& states) {
  std::filesystem::path temporary = file;
  temporary += ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& [thread_id, connected] : states) {
      out << thread_id << '\t' << (connected ? kConnected : kDisconnected) << '\n';
    }
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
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
