/*
 * Converts between a hive's text and its KeyMap. Parsing splits the text into lines and maps each
 * [root\\path] section onto a key relative to the hive's root. It feeds the section's value lines
 * through a HiveEdit, so the text gets the same normalisation, case folding and depth limit as the
 * API calls, and anything it cannot read is skipped rather than reported. Formatting writes a
 * comment header, then one section per key in folded-path order under a single root name, with
 * escaped, quoted names and texts so that every value stays on one line.
 */
#include "platform/registry_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

namespace registry {
namespace {

using Data = std::variant<std::string, std::uint32_t>;

constexpr std::string_view kHeader = "; Telvane registry hive, one [key] per section";
constexpr std::string_view kDwordPrefix = "dword:";
// Eight hex digits hold exactly 32 bits, so ReadDword cannot overflow; "ffffffff" gives the
// largest value, 4294967295.
constexpr std::size_t kDwordDigits = 8;

/// Characters written as a backslash and a letter inside quoted names and texts.
struct Escape {
  char raw;
  char code;
};
// Line feeds and carriage returns are escaped because the file is read line by line. The backslash
// and the quote are escaped because they start an escape or end a text.
constexpr std::array<Escape, 4> kEscapes{{{'\\', '\\'}, {'"', '"'}, {'\n', 'n'}, {'\r', 'r'}}};

std::optional<char> Unescape(char code) {
  for (const Escape& e : kEscapes)
    if (e.code == code) return e.raw;
  return std::nullopt;
}

void AppendQuoted(std::string_view text, std::string& out) {
  out += '"';
  for (char c : text) {
    auto it = std::find_if(kEscapes.begin(), kEscapes.end(), [c](const Escape& e) { return e.raw == c; });
    if (it != kEscapes.end()) {
      out += '\\';
      out += it->code;
    } else {
      out += c;
    }
  }
  out += '"';
}

/// Reads a quoted text starting at `*pos`; on success `*pos` is just past the closing quote.
std::optional<std::string> ReadQuoted(std::string_view line, std::size_t* pos) {
  if (*pos >= line.size() || line[*pos] != '"') return std::nullopt;
  std::string text;
  for (std::size_t i = *pos + 1; i < line.size(); ++i) {
    if (line[i] == '"') {
      *pos = i + 1;
      return text;
    }
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    // A backslash at the end of the line, or an unknown escape code, makes the whole text
    // unreadable.
    if (++i == line.size()) return std::nullopt;
    std::optional<char> raw = Unescape(line[i]);
    if (!raw) return std::nullopt;
    text += *raw;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ReadDword(std::string_view digits) {
  if (digits.empty() || digits.size() > kDwordDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    // For "0000001e", the value is 1 after the digit 1, and then 1 * 16 + 14 = 30.
    value = value * 16 + digit;
  }
  return value;
}

/// `"name"="text"`, `"name"=dword:0000001e` or the same with `@` for the default value.
std::optional<std::pair<std::string, Data>> ParseValueLine(std::string_view line) {
  std::size_t pos = 1;
  std::optional<std::string> name = std::string{};
  if (line[0] != '@') {
    pos = 0;
    name = ReadQuoted(line, &pos);
  }
  if (!name || pos >= line.size() || line[pos] != '=') return std::nullopt;
  const std::string_view data = line.substr(pos + 1);
  if (data.starts_with('"')) {
    std::size_t end = 0;
    std::optional<std::string> text = ReadQuoted(data, &end);
    // The text must end the line, so anything after the closing quote rejects the line.
    if (!text || end != data.size()) return std::nullopt;
    return std::pair{std::move(*name), Data{std::move(*text)}};
  }
  // The prefix is matched case-insensitively, and ReadDword takes upper-case digits too, so
  // "DWORD:1E" is read as 30.
  if (!FoldCase(data).starts_with(kDwordPrefix)) return std::nullopt;
  std::optional<std::uint32_t> number = ReadDword(data.substr(kDwordPrefix.size()));
  if (!number) return std::nullopt;
  return std::pair{std::move(*name), Data{*number}};
}

/// The key a section line names, relative to the hive's root; nothing for an unknown root.
std::optional<std::string> SectionKey(std::string_view path, std::span<const RootName> roots) {
  const std::size_t slash = std::min(path.find('\\'), path.size());
  const std::string root = FoldCase(path.substr(0, slash));
  for (const RootName& candidate : roots)
    if (FoldCase(candidate.name) == root) return std::string(candidate.base) + std::string(path.substr(slash));
  return std::nullopt;
}

std::string_view Trim(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

void AppendKey(const Key& key, std::string_view root, std::string& out) {
  out += '\n';
  out += '[';
  out += root;
  if (!key.path.empty()) out += '\\';
  out += key.path;
  out += "]\n";
  for (const auto& [folded, value] : key.values) {
    if (value.name.empty()) out += '@';
    else AppendQuoted(value.name, out);
    out += '=';
    if (const auto* text = std::get_if<std::string>(&value.data)) {
      AppendQuoted(*text, out);
    } else {
      char digits[kDwordDigits + 1];
      std::snprintf(digits, sizeof digits, "%08x", std::get<std::uint32_t>(value.data));
      out += kDwordPrefix;
      out += digits;
    }
    out += '\n';
  }
}

}  // namespace

KeyMap ParseHiveText(std::string_view text, std::span<const RootName> roots) {
  KeyMap keys;
  HiveEdit edit(keys, "");
  std::optional<std::string> section;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.starts_with(';')) continue;
    if (line.starts_with('[')) {
      // A broken section line leaves its values without a key: they are skipped with it.
      section.reset();
      if (line.size() > 1 && line.size() <= kMaxHiveLine && line.ends_with(']'))
        section = SectionKey(line.substr(1, line.size() - 2), roots);
      // A section too deep for CreateKey is skipped, together with all its values.
      if (section && edit.CreateKey(*section) != ERROR_SUCCESS) section.reset();
      continue;
    }
    if (!section || line.size() > kMaxHiveLine) continue;
    // A malformed value line is dropped silently. A repeated value replaces the earlier data but
    // keeps the first spelling of its name, and repeated sections merge into one key.
    if (auto value = ParseValueLine(line)) {
      if (auto* number = std::get_if<std::uint32_t>(&value->second))
        edit.SetDword(*section, value->first, *number);
      else
        edit.SetString(*section, value->first, std::get<std::string>(value->second));
    }
  }
  return keys;
}

bool HasOverlongLine(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    // Raw lines are split on line feeds just as ParseHiveText splits them. A trimmed line is never
    // longer than its raw form, so text that passes here is never skipped for length.
    if (end - start > kMaxHiveLine) return true;
    start = end + 1;
  }
  return false;
}

std::string FormatHiveText(const KeyMap& keys, std::string_view root) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [folded, key] : keys)
    if (!key.path.empty() || !key.values.empty()) AppendKey(key, root, out);
  return out;
}

}  // namespace registry
