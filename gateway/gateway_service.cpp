/*
 * Runs the gateway service. It connects to the configuration database, using the schema version
 * derived from the program's file version, and applies the log level stored there. It then logs
 * the start and idles until the stop signal, returning an exit code.
 */
#include "gateway/gateway_service.h"

#include "db/database_version.h"
#include "db/file_version.h"
#include "gateway/daemon_command_line.h"
#include "setup/thread_parameters.h"

namespace {

constexpr auto kStopPollInterval = std::chrono::milliseconds(200);

ConnectionSettings ConnectionOf(const GatewaySettings& settings) {
  return {settings.data_source, settings.user, settings.password};
}

// LogLevel of thread 1 decides how much the service tells; a database without it keeps the
// level the log started with.
void ApplyLogLevel(DbConnection& connection, GatewayLog& log) {
  ThreadParameter level;
  DbError error;
  if (GetThreadParameter(connection, 1, thread_parameter::kLogLevel, &level, &error) &&
      std::holds_alternative<int32_t>(level)) {
    log.SetLogLevel(std::get<int32_t>(level));
  }
}

}  // namespace

int RunGatewayService(DaemonContext& context) {
  DbError error;
  const std::string version = DatabaseVersionOf(ProgramFileVersion());
  auto connection = ConnectToConfiguration(ConnectionOf(context.settings), version, &error);
  // Without a connection the service ends with kExitFailure before reading the log level or
  // logging a start.
  if (!connection) {
    context.log.Error("database", "cannot use data source \"" + context.settings.data_source +
                                      "\": " + DatabaseErrorText(error));
    return kExitFailure;
  }
  ApplyLogLevel(*connection, context.log);
  context.log.Info("service", "started on data source \"" + context.settings.data_source +
                                  "\" (schema " + version + ")");
  // The loop body is empty: each Wait returns after at most 200 ms, and the loop ends once the
  // stop signal is seen.
  while (!context.stop.Wait(kStopPollInterval)) {
  }
  context.log.Info("service", "stopped");
  return kExitOk;
}
