#include "push/push_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

#include "push/ini_text.h"

namespace {

struct ModeEntry {
  std::string_view command;
  PushMode mode;
};

constexpr std::array kModeCommands{
    ModeEntry{"help", PushMode::kHelp},     ModeEntry{"?", PushMode::kHelp},
    ModeEntry{"h", PushMode::kHelp},        ModeEntry{"stat", PushMode::kStat},
    ModeEntry{"s", PushMode::kStat},        ModeEntry{"message", PushMode::kMessage},
    ModeEntry{"msg", PushMode::kMessage},   ModeEntry{"m", PushMode::kMessage},
    ModeEntry{"file", PushMode::kFile},     ModeEntry{"f", PushMode::kFile},
    ModeEntry{"batch", PushMode::kBatch},   ModeEntry{"b", PushMode::kBatch},
    ModeEntry{"clear", PushMode::kClear},   ModeEntry{"c", PushMode::kClear},
};

struct ModeFacts {
  std::string_view name;
  std::size_t positional;
};

// Indexed by PushMode.
constexpr std::array<ModeFacts, 6> kModeFacts{{
    {"HELP", 0}, {"STAT", 0}, {"MESSAGE", 2}, {"FILE", 2}, {"BATCH", 1}, {"CLEAR", 0}}};

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// A time-out text as the C library's integer conversion reads it: leading digits, anything
// after them ignored. Nothing for an empty, zero or unreadable value.
std::optional<unsigned> TimeoutValue(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || value == 0) return std::nullopt;
  return value;
}

void SetTimeout(std::string_view text, PushOptions& options) {
  if (const std::optional<unsigned> value = TimeoutValue(text)) options.timeout_seconds = *value;
}

enum class OptionField { kServer, kUser, kPassword, kTimeout };

struct OptionPrefix {
  std::string_view prefix;
  OptionField field;
};

// Compared in this order, so the long spellings win over their one-letter forms.
constexpr std::array kOptionPrefixes{
    OptionPrefix{"/server=", OptionField::kServer},  OptionPrefix{"/s=", OptionField::kServer},
    OptionPrefix{"/user=", OptionField::kUser},      OptionPrefix{"/u=", OptionField::kUser},
    OptionPrefix{"/password", OptionField::kPassword}, OptionPrefix{"/p", OptionField::kPassword},
    OptionPrefix{"/timeout=", OptionField::kTimeout}, OptionPrefix{"/t=", OptionField::kTimeout},
};

// The password switch stands alone (ask at the console) or carries '=' and the value.
bool ApplyPassword(std::string_view rest, PushOptions& options) {
  if (rest.empty()) {
    options.password.assign(1, '?');
    return true;
  }
  if (rest.front() != '=') return false;
  options.password = std::string(rest.substr(1));
  return true;
}

bool ApplyOption(std::string_view argument, PushOptions& options) {
  const std::string lower = Lower(argument);
  for (const OptionPrefix& entry : kOptionPrefixes) {
    if (!lower.starts_with(entry.prefix)) continue;
    const std::string_view rest = argument.substr(entry.prefix.size());
    switch (entry.field) {
      case OptionField::kServer: options.server = std::string(rest); return true;
      case OptionField::kUser: options.user = std::string(rest); return true;
      case OptionField::kPassword: return ApplyPassword(rest, options);
      case OptionField::kTimeout: SetTimeout(rest, options); return true;
    }
  }
  return false;
}

// An absolute path names a file, not a switch: it holds a folder separator after its first
// character and no '=' before that separator ("/server=a/b" stays a switch).
bool IsAbsolutePath(std::string_view argument) {
  const std::size_t separator = argument.find('/', 1);
  return separator != std::string_view::npos && argument.substr(0, separator).find('=') == std::string_view::npos;
}

// The limit of the positional argument at `index` in `mode`: message texts and message
// file names may be longer than phone lists and batch file names.
std::size_t PositionalLimit(PushMode mode, std::size_t index) {
  const bool text_argument = (mode == PushMode::kMessage || mode == PushMode::kFile) && index == 1;
  return text_argument ? kMaxTextArgumentLength : kMaxArgumentLength;
}

}  // namespace

PushMode ModeFromCommand(std::string_view command) {
  const std::string lower = Lower(command);
  const auto found = std::ranges::find(kModeCommands, std::string_view(lower), &ModeEntry::command);
  return found == kModeCommands.end() ? PushMode::kHelp : found->mode;
}

std::string_view ModeName(PushMode mode) { return kModeFacts[static_cast<std::size_t>(mode)].name; }

std::size_t PositionalCount(PushMode mode) {
  return kModeFacts[static_cast<std::size_t>(mode)].positional;
}

std::string IniPathFor(std::string_view argv0) {
  // Only a dot in the file name counts: "./TelvanePush" must not lose its name.
  const std::size_t name_start = argv0.rfind('/') == std::string_view::npos ? 0 : argv0.rfind('/') + 1;
  const std::size_t dot = argv0.rfind('.');
  const std::size_t cut = dot != std::string_view::npos && dot >= name_start ? dot : argv0.size();
  return std::string(argv0.substr(0, cut)) + ".ini";
}

void ApplyIniText(std::string_view ini_text, PushOptions& options) {
  const auto value = [&](std::string_view key) -> std::optional<std::string> {
    std::optional<std::string> found = IniValue(ini_text, "Options", key);
    if (found && found->size() > kMaxIniValueLength) found->resize(kMaxIniValueLength);
    return found;
  };
  if (auto server = value("Server")) options.server = *server;
  if (auto user = value("User")) options.user = *user;
  if (auto password = value("Password")) options.password = *password;
  if (auto timeout = value("Timeout")) SetTimeout(*timeout, options);
}

bool ApplyCommandLine(const std::vector<std::string>& args, PushOptions& options) {
  if (args.empty() || args.front().size() > kMaxArgumentLength) return false;
  options.mode = ModeFromCommand(args.front());
  if (options.mode == PushMode::kHelp) return false;
  options.positional.clear();
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument.starts_with('/')) {
      if (argument.size() <= kMaxArgumentLength && ApplyOption(argument, options)) continue;
      if (!IsAbsolutePath(argument)) return false;
    }
    const std::size_t index = options.positional.size();
    if (argument.size() > PositionalLimit(options.mode, index)) return false;
    options.positional.push_back(argument);
  }
  return options.positional.size() == PositionalCount(options.mode);
}

bool NeedsPasswordPrompt(const PushOptions& options) { return options.password.starts_with('?'); }
