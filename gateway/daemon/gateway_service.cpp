/*
 * Runs the gateway's work inside the daemon. It builds the runtime options from the settings,
 * reads the configuration from the database, starts the runtime and ticks it until a stop is
 * requested. The configuration is loaded over a connection that is closed before the runtime is
 * built. The log level stored in the database replaces the one the log started with.
 */
#include "gateway/daemon/gateway_service.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "db/database_version.h"
#include "db/file_version.h"
#include "gateway/daemon/daemon_command_line.h"
#include "gateway/daemon/gateway_settings.h"
#include "gateway/store/config_loader.h"
#include "gateway/runtime/gateway_runtime.h"
#include "platform/exit_codes.h"

namespace {

ConnectionSettings ConnectionOf(const GatewaySettings& settings) {
  return {settings.data_source, settings.user, settings.password};
}

// A number of seconds from the settings file ("0.2", "10"); nothing when it is no positive
// number.
std::optional<std::chrono::milliseconds> SecondsSetting(const std::string& text) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // Rejects empty text, trailing characters, zero, negative values, NaN and anything over a day.
  // For example, "0.2" gives 200 ms and "10" gives 10000 ms.
  if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400) return std::nullopt;
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// The device times of the settings file over the defaults. False with the setting's name in
// `*bad` when a value is no usable number of seconds.
bool ApplyTimings(const GatewaySettings& settings, GatewayOptions* options, std::string* bad) {
  const struct {
    const char* name;
    const std::string& text;
    std::chrono::milliseconds* target;
  } rows[] = {{"PollInterval", settings.poll_interval, &options->device.poll_interval},
              {"RetryPause", settings.retry_pause, &options->device.first_backoff}};
  for (const auto& row : rows) {
    // An empty setting keeps the default. A bad one stops the loop at its row, and the caller then
    // fails the start.
    if (row.text.empty()) continue;
    const auto value = SecondsSetting(row.text);
    if (!value) {
      *bad = row.name;
      return false;
    }
    *row.target = *value;
  }
  return true;
}

}  // namespace

int RunGatewayService(DaemonContext& context) {
  GatewayOptions options;
  options.client_listen_address = context.settings.listen_address;
  options.device_state_file = DeviceStateFileBeside(PidFilePath(context.settings));
  if (std::string bad; !ApplyTimings(context.settings, &options, &bad)) {
    context.log.Error("service", "the setting " + bad + " is not a number of seconds");
    return kExitFailure;
  }
  DbError error;
  const std::string version = DatabaseVersionOf(ProgramFileVersion());
  const ConnectionSettings database = ConnectionOf(context.settings);
  GatewayConfig config;
  {
    // The braces end the connection's life before the runtime is built.
    auto connection = ConnectToConfiguration(database, version, &error);
    if (!connection || !LoadGatewayConfig(*connection, &config, &error)) {
      context.log.Error("database", "cannot use data source \"" + context.settings.data_source +
                                        "\": " + DatabaseErrorText(error));
      return kExitFailure;
    }
  }
  context.log.SetLogLevel(config.parameters.log_level);

  GatewayRuntime runtime(std::move(config), database, context.log, options);
  if (!runtime.Start(&error)) {
    context.log.Error("service", "cannot start: " + DatabaseErrorText(error));
    // Stop also runs after a failed Start, before the exit.
    runtime.Stop();
    return kExitFailure;
  }
  context.log.Info("service", "started on data source \"" + context.settings.data_source +
                                  "\" (schema " + version + ")");
  // Wait returns false when the tick interval passes without a stop, so each pass runs one tick. A
  // tick error is logged and the loop goes on.
  while (!context.stop.Wait(runtime.TickInterval())) {
    if (!runtime.Tick(&error)) context.log.Error("messages", DatabaseErrorText(error));
  }
  context.log.Info("service", "stopping");
  runtime.Stop();
  context.log.Info("service", "stopped");
  return kExitOk;
}
