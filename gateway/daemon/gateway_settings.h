// The gateway daemon's connection settings: a small "key = value" file readable only by its
// owner when it holds the database password.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/hresult.h"

/// Environment variable naming the configuration file (the command line's --config wins).
inline constexpr char kGatewayConfigVariable[] = "TELVANE_GATEWAY_CONFIG";
/// Environment variable holding the database password; it wins over the file's Password.
inline constexpr char kDatabasePasswordVariable[] = "TELVANE_DB_PASSWORD";
/// The data source used when the file names none.
inline constexpr char kDefaultDataSource[] = "Telvane3";

struct GatewaySettings {
  std::string data_source = kDefaultDataSource;  // ODBC data source name
  std::string user;                              // database user; empty: the data source's own
  std::string password;                          // never logged, never shown in an error
  std::string listen_address;                    // empty: the database's TCPIPPort on all addresses
  std::string pid_file;                          // empty: the service control's default
  std::string log_file;                          // empty: the service control's default
  std::string poll_interval;  // seconds between polls of a device's modules; empty: 10
  std::string retry_pause;    // seconds before the first reconnect of a lost device; empty: 10
};

/// /etc/telvane/gateway.conf for root, else $XDG_CONFIG_HOME/telvane/gateway.conf
/// (~/.config/telvane/gateway.conf).
std::filesystem::path DefaultGatewayConfigPath();

/// The configuration file to read: `command_line` (--config) when given, else the file named
/// by TELVANE_GATEWAY_CONFIG, else DefaultGatewayConfigPath().
std::filesystem::path GatewayConfigPath(const std::optional<std::filesystem::path>& command_line);

/// Reads `file` into `settings` (a missing file leaves the defaults), then takes the password
/// from TELVANE_DB_PASSWORD when that is set. Lines are "Key = value" (keys DataSource, User,
/// Password, ListenAddress, PidFile, LogFile, in any case); lines starting with '#' and blank
/// lines are skipped. Returns S_OK, or a failure code with `error` naming the file and what
/// is wrong: an unreadable file, a line without '=', an unknown key, or a password in a file
/// that group or others may read or write. No error text contains the password.
HRESULT LoadGatewaySettings(const std::filesystem::path& file, GatewaySettings* settings, std::string* error);

/// The pid file of the service these settings describe: PidFile, or the service control's
/// default (empty when this process has no runtime folder).
std::filesystem::path PidFilePath(const GatewaySettings& settings);

/// The settings for a log line: every field but the password, of which only whether it is set.
std::string DescribeGatewaySettings(const GatewaySettings& settings);
