// The one parser for the text resource files: string tables (".ENU" satellites) and the
// result-code message table. A file is UTF-8 (a leading byte-order mark is skipped) of
// lines "key=text"; lines starting with '#' or ';' are comments; "[name]" starts a
// section; in texts "\r", "\n", "\t" and "\\" stand for CR, LF, tab and a backslash.
// Lines that fit none of these (no '=', an empty key, an unknown escape) are skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct TextEntry {
  std::string_view section;  // the last "[name]" above the line; empty before the first
  std::string_view key;      // trimmed of blanks
  std::u16string text;       // everything after the first '=', escapes resolved
};

/// Calls `on_entry` for each well-formed "key=text" line of `content`, in file order.
void ParseTextTable(std::string_view content,
                    const std::function<void(const TextEntry&)>& on_entry);

/// The whole content of the file at `path`; nullopt when it is missing or unreadable.
std::optional<std::string> ReadTextFile(const std::filesystem::path& path);

/// `key` read as an unsigned 32-bit number in `base` (10 or 16); nullopt unless the whole
/// key is such a number.
std::optional<std::uint32_t> ParseKeyNumber(std::string_view key, int base);
