/*
 * Parses line-based "key=text" tables. ParseTextTable strips a leading byte-order mark, splits the
 * content on LF and drops a CR before it. It hands each line to ParseLine along with the current
 * section, which ParseLine replaces on a header. Entries carry section and key as views into the
 * caller's content, plus the text with escapes resolved and converted to UTF-16. ReadTextFile
 * loads a whole file for parsing, and ParseKeyNumber reads a key as a number.
 */
#include "platform/text_table.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/utf.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";

struct Escape {
  char code;
  char value;
};

constexpr Escape kEscapes[] = {{'r', '\r'}, {'n', '\n'}, {'t', '\t'}, {'\\', '\\'}};

// Strips spaces and tabs at both ends: "  101 " gives "101", and an all-blank line gives an empty
// view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::optional<char> Unescape(char code) {
  for (const Escape& escape : kEscapes)
    if (escape.code == code) return escape.value;
  return std::nullopt;
}

/// The text with its escapes resolved; nullopt for an unknown or unfinished escape.
std::optional<std::string> ResolveEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A backslash consumes the next character as its code, so "a\\tb" gives 'a', tab, 'b'.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // A backslash as the last character has no code and rejects the whole text.
    if (++i == text.size()) return std::nullopt;
    const std::optional<char> value = Unescape(text[i]);
    if (!value) return std::nullopt;
    out.push_back(*value);
  }
  return out;
}

/// Handles one line (without its line end), updating `section` on a header.
void ParseLine(std::string_view line, std::string_view& section,
               const std::function<void(const TextEntry&)>& on_entry) {
  // The trimmed form only decides comment or header. Key and text are cut from the untrimmed line,
  // so "101=  x" keeps its two leading blanks.
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') return;
  // A header needs both brackets. "[a=b]" is a header, not an entry, while "[unclosed" falls
  // through to the '=' test.
  if (trimmed.front() == '[' && trimmed.back() == ']') {
    // The section view points into the caller's content, as do the keys. The entries are valid
    // only while that content lives.
    section = Trim(trimmed.substr(1, trimmed.size() - 2));
    return;
  }
  // Only the first '=' splits, so "102=a=b" has key "102" and text "a=b".
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = Trim(line.substr(0, equals));
  if (key.empty()) return;
  std::optional<std::string> text = ResolveEscapes(line.substr(equals + 1));
  if (!text) return;
  on_entry(TextEntry{section, key, Utf16FromUtf8(*text)});
}

}  // namespace

void ParseTextTable(std::string_view content,
                    const std::function<void(const TextEntry&)>& on_entry) {
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  std::string_view section;
  while (!content.empty()) {
    const auto end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // Without a further LF the rest is the last line, and the whole remainder is removed so the
    // loop ends.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ParseLine(line, section, on_entry);
  }
}

std::optional<std::string> ReadTextFile(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code form does not throw. If the check fails it yields false and the open below
  // decides.
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;  // opens, yet cannot be read
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  // bad() flags a failed read. Reaching the end of the file does not.
  if (file.bad()) return std::nullopt;
  return std::move(content).str();
}

std::optional<std::uint32_t> ParseKeyNumber(std::string_view key, int base) {
  std::uint32_t value = 0;
  const char* end = key.data() + key.size();
  // from_chars takes no "0x" prefix, sign or blanks. A value past 32 bits sets an error, and the
  // stop test rejects trailing characters.
  const auto [stop, error] = std::from_chars(key.data(), end, value, base);
  if (key.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}
