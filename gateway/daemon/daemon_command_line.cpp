/*
 * Parses the daemon's command word and its options against a fixed table, and rebuilds the options
 * that start passes on to the detached run. The table row found for the command decides which
 * options it accepts.
 */
#include "gateway/daemon/daemon_command_line.h"

#include <algorithm>
#include <filesystem>

namespace {

struct CommandRow {
  std::string_view word;
  DaemonCommand command;
  bool takes_data_source;
};

// --dsn is accepted only where takes_data_source is true, that is for run and start.
constexpr CommandRow kCommands[] = {
    {"run", DaemonCommand::Run, true},
    {"start", DaemonCommand::Start, true},
    {"stop", DaemonCommand::Stop, false},
    {"status", DaemonCommand::Status, false},
};

constexpr std::string_view kConfigOption = "--config";
constexpr std::string_view kDataSourceOption = "--dsn";

const CommandRow* FindCommand(std::string_view word) {
  const auto row = std::find_if(std::begin(kCommands), std::end(kCommands), [&](const CommandRow& r) { return r.word == word; });
  return row == std::end(kCommands) ? nullptr : row;
}

/// The member an option fills for `command`, or nullptr when the command has no such option.
std::optional<std::string> DaemonCommandLine::*OptionField(std::string_view option, const CommandRow& command) {
  if (option == kConfigOption) return &DaemonCommandLine::config_file;
  if (option == kDataSourceOption && command.takes_data_source) return &DaemonCommandLine::data_source;
  return nullptr;
}

}  // namespace

bool IsDaemonCommand(std::string_view word) { return FindCommand(word) != nullptr; }

bool ParseDaemonCommandLine(std::span<const std::string> args, DaemonCommandLine* command_line, std::string* error) {
  const CommandRow* command = args.empty() ? nullptr : FindCommand(args.front());
  if (!command) {
    *error = "expected one of the commands run, start, stop, status";
    return false;
  }
  // The result is filled in a local and moved out only on success, so `*command_line` is left
  // untouched on any error.
  DaemonCommandLine parsed;
  parsed.command = command->command;
  // Options come in pairs from the second word on, and a repeated option overwrites the earlier
  // value. For example, stop --dsn X fails with "--dsn" is not an option of stop.
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const auto field = OptionField(args[i], *command);
    if (!field) {
      *error = "\"" + args[i] + "\" is not an option of " + std::string(command->word);
      return false;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      *error = args[i] + " needs a value";
      return false;
    }
    parsed.*field = args[i + 1];
  }
  *command_line = std::move(parsed);
  return true;
}

std::vector<std::string> RunArgumentsFor(const DaemonCommandLine& command_line) {
  std::vector<std::string> args;
  if (command_line.config_file) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(*command_line.config_file, ec);
    // When absolute() fails, the path is handed on as given. For example, gw.conf given in /srv
    // becomes /srv/gw.conf.
    args.insert(args.end(), {std::string(kConfigOption), ec ? *command_line.config_file : absolute.string()});
  }
  if (command_line.data_source) args.insert(args.end(), {std::string(kDataSourceOption), *command_line.data_source});
  return args;
}
