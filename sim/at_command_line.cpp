/*
 * Turns an AT command line into a list of AtCall values in two phases. Basic commands are read one
 * after another from the front of the text until a '+' appears. Everything from that '+' on is
 * split at unquoted ';', and each piece is read as one extended command. A piece that does not
 * parse makes the whole line fail, so a caller never gets a partly parsed line.
 */
#include "sim/at_command_line.h"

#include <cctype>

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Reads one basic command at the front of `rest` and removes it.
std::optional<AtCall> TakeBasic(std::string_view& rest) {
  AtCall call;
  // An '&' name takes exactly one letter after the ampersand, so "&" alone or "&5" fails.
  if (rest[0] == '&') {
    if (rest.size() < 2 || !std::isalpha(static_cast<unsigned char>(rest[1]))) return std::nullopt;
    call.name = {'&', Upper(rest[1])};
    rest.remove_prefix(2);
  } else if (std::isalpha(static_cast<unsigned char>(rest[0]))) {
    call.name = {Upper(rest[0])};
    rest.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  // The digits after a basic name are its arguments: "E0" gives name "E", args "0" and form kExec.
  std::size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  call.args = std::string(rest.substr(0, digits));
  rest.remove_prefix(digits);
  // Only S registers get a set or read form, and their args keep the register and the operator:
  // "S0=5" gives args "0=5" with kSet, and "S7?" gives "7?" with kRead.
  if (call.name == "S" && !rest.empty() && (rest[0] == '=' || rest[0] == '?')) {
    call.form = rest[0] == '?' ? AtForm::kRead : AtForm::kSet;
    std::size_t end = 1;
    while (end < rest.size() && IsDigit(rest[end])) ++end;
    call.args += std::string(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return call;
}

// Reads one extended command ("+NAME" and its form), the whole of `text`.
std::optional<AtCall> ParseExtended(std::string_view text) {
  if (text.size() < 2 || text[0] != '+') return std::nullopt;
  std::size_t end = 1;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  // A '+' followed by no letter or digit, as in "+=1", is not a command.
  if (end == 1) return std::nullopt;
  AtCall call;
  for (char c : text.substr(0, end)) call.name.push_back(Upper(c));
  const std::string_view tail = text.substr(end);
  if (tail.empty()) {
    call.form = AtForm::kExec;
  } else if (tail == "?") {
    call.form = AtForm::kRead;
  } else if (tail == "=?") {
    call.form = AtForm::kTest;
  } else if (tail[0] == '=') {
    call.form = AtForm::kSet;
    call.args = std::string(tail.substr(1));
  } else {
    return std::nullopt;
  }
  return call;
}

// Splits at the ';' outside double quotes.
std::vector<std::string_view> SplitCommands(std::string_view text) {
  std::vector<std::string_view> parts;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '"' flips the quoted state, so a ';' inside a quoted argument stays in its piece.
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == ';' && !quoted) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

bool IsCommandLine(std::string_view line) {
  return line.size() >= 2 && Upper(line[0]) == 'A' && Upper(line[1]) == 'T';
}

std::optional<std::vector<AtCall>> ParseCommandLine(std::string_view line) {
  // Only lines for which IsCommandLine held come here, so the first two characters are the "AT"
  // prefix.
  std::string_view rest = line.substr(2);
  std::vector<AtCall> calls;
  // Spaces are skipped only among basic commands; once the extended part starts, they stay inside
  // the pieces.
  while (!rest.empty() && rest[0] != '+') {
    if (rest[0] == ' ') {
      rest.remove_prefix(1);
      continue;
    }
    auto call = TakeBasic(rest);
    if (!call) return std::nullopt;
    calls.push_back(std::move(*call));
  }
  if (rest.empty()) return calls;
  for (std::string_view part : SplitCommands(rest)) {
    if (part.empty()) continue;  // a trailing ';'
    auto call = ParseExtended(part);
    if (!call) return std::nullopt;
    calls.push_back(std::move(*call));
  }
  return calls;
}
