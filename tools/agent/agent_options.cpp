/*
 * Turns the agent tool's arguments into an AgentCommandLine. Words that are options take their
 * value through ReadOption, and every other word must be a command from kSteps followed by its
 * fixed number of arguments. Parsing stops at the first error and leaves a one-line reason in
 * error. Help returns at once, before the configuration and the steps are checked. After the loop,
 * a configuration and at least one step are both required.
 */
#include "tools/agent/agent_options.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

struct StepSyntax {
  std::string_view name;
  AgentStep::Kind kind;
  std::size_t arg_count;
};

// The counts here decide how many following words each command takes; for example, send consumes
// the next two words as phone and text.
constexpr StepSyntax kSteps[] = {
    {"info", AgentStep::Kind::Info, 0},       {"send", AgentStep::Kind::Send, 2},
    {"receive", AgentStep::Kind::Receive, 0}, {"delete", AgentStep::Kind::Delete, 1},
    {"exec", AgentStep::Kind::Exec, 1},
};

// True only when the whole text is an int in range, so "", "5x" and an overflowing "99999999999"
// all fail, and the std::stoi calls made after this check cannot throw.
bool IsNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// Reads the whole file as bytes; nullopt only when the file cannot be opened.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Reads one option with its value at `i`; false when `args[i]` is not an option.
bool ReadOption(const std::vector<std::string>& args, std::size_t& i, AgentCommandLine& line,
                std::string* error) {
  const std::string& name = args[i];
  if (name != "--progid" && name != "--clsid" && name != "--config" && name != "--config-file" &&
      name != "--module")
    return false;
  // A trailing option without a value still counts as read, with the reason in error, so the
  // caller stops at it.
  if (i + 1 >= args.size()) {
    *error = name + " needs a value";
    return true;
  }
  // Advances i past the value, so the caller's loop resumes after it.
  const std::string& value = args[++i];
  if (name == "--progid") line.prog_id = value;
  if (name == "--clsid") line.clsid = value;
  if (name == "--config") line.config = value;
  // Both --config-file and --config write line.config, so whichever comes last wins.
  if (name == "--config-file") {
    std::optional<std::string> content = ReadFile(value);
    if (!content) *error = "cannot read " + value;
    else line.config = *content;
  }
  if (name == "--module") {
    if (!IsNumber(value)) *error = "--module takes a number";
    else line.module = std::stoi(value);
  }
  return true;
}

}  // namespace

std::optional<AgentCommandLine> ParseAgentCommandLine(const std::vector<std::string>& args,
                                                      std::string* error) {
  AgentCommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Help returns as soon as it is met, so words after it are never checked, but an error in an
    // earlier word has already returned.
    if (args[i] == "--help" || args[i] == "-h") {
      line.help = true;
      return line;
    }
    // Needs *error to be empty on entry, because any non-empty text here is taken as ReadOption's
    // failure.
    if (ReadOption(args, i, line, error)) {
      if (!error->empty()) return std::nullopt;
      continue;
    }
    const StepSyntax* syntax = nullptr;
    for (const StepSyntax& s : kSteps)
      if (args[i] == s.name) syntax = &s;
    if (!syntax) {
      *error = "unknown command " + args[i];
      return std::nullopt;
    }
    // Counts the remaining words; for example, {"send", "+7916"} at i 0 leaves 1, which is less
    // than 2, so the step is rejected.
    if (args.size() - i - 1 < syntax->arg_count) {
      *error = std::string(syntax->name) + " needs " + std::to_string(syntax->arg_count) + " argument(s)";
      return std::nullopt;
    }
    AgentStep step{syntax->kind, {args.begin() + static_cast<long>(i) + 1,
                                  args.begin() + static_cast<long>(i + 1 + syntax->arg_count)}};
    // Checked here so that the session can convert the index with std::stoi.
    if (step.kind == AgentStep::Kind::Delete && !IsNumber(step.args[0])) {
      *error = "delete takes a message index";
      return std::nullopt;
    }
    line.steps.push_back(std::move(step));
    // Skips the consumed arguments; the loop's ++i then lands on the next command.
    i += syntax->arg_count;
  }
  if (line.config.empty()) {
    *error = "no configuration: give --config XML or --config-file FILE";
    return std::nullopt;
  }
  if (line.steps.empty()) {
    *error = "no command given";
    return std::nullopt;
  }
  return line;
}
