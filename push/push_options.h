// What one run of the sender does: its mode, the connection options and the positional
// arguments, filled from the built-in defaults, then the .ini file, then the command line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class PushMode : int { kHelp = 0, kStat = 1, kMessage = 2, kFile = 3, kBatch = 4, kClear = 5 };

/// Longest command, option argument, server, user, password, phone list or batch file name.
inline constexpr std::size_t kMaxArgumentLength = 259;
/// Longest message text or message file name on the command line.
inline constexpr std::size_t kMaxTextArgumentLength = 1283;
/// Values read from the .ini file are cut to this length.
inline constexpr std::size_t kMaxIniValueLength = 258;

struct PushOptions {
  std::string server = "localhost:20002";
  std::string user = "SMS";
  std::string password;
  unsigned timeout_seconds = 10;
  PushMode mode = PushMode::kHelp;
  std::vector<std::string> positional;  // as typed, in order
};

/// The mode named by `command` (case-insensitive; aliases included); kHelp for anything
/// unknown.
PushMode ModeFromCommand(std::string_view command);

/// The mode's printed name: "HELP", "STAT", "MESSAGE", "FILE", "BATCH" or "CLEAR".
std::string_view ModeName(PushMode mode);

/// How many positional arguments `mode` requires.
std::size_t PositionalCount(PushMode mode);

/// The .ini file named after `argv0`: the last '.' of its file name and what follows become
/// ".ini", or ".ini" is appended when the file name has no '.'.
std::string IniPathFor(std::string_view argv0);

/// Overrides `options` with the keys of section "Options" of the .ini text `ini_text`
/// ("Server", "User", "Password", "Timeout"); each value cut to 258 characters. A time-out
/// that is not a positive integer is ignored.
void ApplyIniText(std::string_view ini_text, PushOptions& options);

/// Applies the command line `args` (argument 0 excluded, the command first) to `options`.
/// Arguments beginning with '/' are switches, except an absolute path ("/tmp/list.csv")
/// that matches no switch, which is positional.
/// Returns false when the command line is invalid: no command, help or an unknown command,
/// an unrecognised option, a wrong number of positional arguments, or an argument longer
/// than its limit.
bool ApplyCommandLine(const std::vector<std::string>& args, PushOptions& options);

/// True when the password is to be typed at the console (it begins with '?').
bool NeedsPasswordPrompt(const PushOptions& options);
