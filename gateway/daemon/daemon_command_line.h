// The daemon's commands on the TelvaneGateway command line: run in the foreground, or start,
// stop and query the detached daemon. No option carries a password.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exit_codes.h"

enum class DaemonCommand { Run, Start, Stop, Status };

/// The exit codes status adds to the shared ones, after the init-script convention.
inline constexpr int kExitStatusStopped = 3;
inline constexpr int kExitStatusUnknown = 4;

struct DaemonCommandLine {
  DaemonCommand command = DaemonCommand::Run;
  std::optional<std::string> config_file;  // --config PATH
  std::optional<std::string> data_source;  // --dsn NAME, wins over the file's DataSource
};

/// True when `word` names a daemon command: run, start, stop or status.
bool IsDaemonCommand(std::string_view word);

/// Parses `args` (the command word first, then its options: --config PATH for every command,
/// --dsn NAME for run and start). Returns true, or false with `error` telling what is wrong.
bool ParseDaemonCommandLine(std::span<const std::string> args, DaemonCommandLine* command_line, std::string* error);

/// The options that `start` hands on to the detached `run`: the same ones, with the
/// configuration file made absolute.
std::vector<std::string> RunArgumentsFor(const DaemonCommandLine& command_line);
