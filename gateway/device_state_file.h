// The running service's view of its devices, left in a small file beside its pid file so that
// `TelvaneGateway list-devices` can show which devices are connected right now.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "gateway/gateway_settings.h"

/// Connected (true) or not, by device thread.
using DeviceStates = std::map<int32_t, bool>;

/// The state file of the service these settings describe: its pid file with ".devices".
std::filesystem::path DeviceStateFile(const GatewaySettings& settings);

/// Replaces `file` with `states` at once (readers never see half a file). False on failure.
bool WriteDeviceStates(const std::filesystem::path& file, const DeviceStates& states);

/// The states in `file`; nothing when it is missing or unreadable.
std::optional<DeviceStates> ReadDeviceStates(const std::filesystem::path& file);
