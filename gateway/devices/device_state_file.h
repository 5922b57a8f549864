// The running service's view of its devices, left in a small file beside its pid file so that
// `TelvaneGateway list-devices` can show which devices are connected right now.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>


/// Connected (true) or not, by device thread.
using DeviceStates = std::map<int32_t, bool>;

/// The state file of the service that holds `pid_file`: the pid file's name with ".devices".
std::filesystem::path DeviceStateFileBeside(std::filesystem::path pid_file);

/// Replaces `file` with `states` at once (readers never see half a file). False on failure.
bool WriteDeviceStates(const std::filesystem::path& file, const DeviceStates& states);

/// The states in `file`; nothing when it is missing or unreadable.
std::optional<DeviceStates> ReadDeviceStates(const std::filesystem::path& file);
