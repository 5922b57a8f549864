/*
 * Turns a result code into its message text: TablePaths collects the tables to read (the host
 * table, the first library folder holding TelvaneStrings.msg, then the install folder named in the
 * registry), and SearchTables looks up the message number in each table, one language after
 * another. TextOrHex drives the search, adds a second pass in 1033 and falls back to upper-case
 * hexadecimal. LookupResultText only guards the output pointer and turns any std::exception into
 * the hex form. DefaultMessageTableSearch builds the search from the environment and the program's
 * own path.
 */
#include "platform/result_text.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/message_table.h"
#include "platform/module_path.h"
#include "platform/registry.h"

namespace {

constexpr std::string_view kMessageFileName = "TelvaneStrings.msg";
constexpr std::string_view kHostTableExtension = ".msg";
constexpr std::string_view kSettingsKey = "Software\\ZERODOR\\TELVANE.3";
constexpr std::size_t kMaxInstallFolderBytes = 276;
constexpr std::size_t kTextBufferUnits = 260;  // including the terminator
constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr char kPathListSeparator = ':';
constexpr LCID kLanguageMask = 0xFFFF;
constexpr std::uint32_t kWin32ErrorMask = 0xFFFF;

// Codes that wrap a Windows error number.
constexpr auto kFirstWrapped = static_cast<std::uint32_t>(HRESULT_FROM_WIN32(1));
constexpr auto kLastWrapped = static_cast<std::uint32_t>(HRESULT_FROM_WIN32(0xFFFE));

// Codes in the wrapped range give their low 16 bits, so 0x80070005 gives 5; 0x80070000 and
// 0x8007FFFF lie outside the range and stay whole, as does 0xC7000014.
std::uint32_t MessageNumber(HRESULT code) {
  const auto bits = static_cast<std::uint32_t>(code);
  return bits >= kFirstWrapped && bits <= kLastWrapped ? bits & kWin32ErrorMask : bits;
}

LCID LanguageOf(LCID locale) { return locale & kLanguageMask; }

// The error_code overload makes an unreadable folder count as holding no table instead of
// throwing; only the first folder with a regular file is returned.
std::optional<std::filesystem::path> FirstLibraryTable(const MessageTableSearch& search) {
  std::error_code ec;
  for (const std::filesystem::path& dir : search.library_dirs) {
    std::filesystem::path candidate = dir / kMessageFileName;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

// Reads the key's default value (empty name); a failed read, an empty value or one longer than
// kMaxInstallFolderBytes gives no path.
std::optional<std::filesystem::path> InstallFolderTable() {
  std::string folder;
  if (registry::GetString(Hive::LocalMachine, kSettingsKey, "", &folder) != ERROR_SUCCESS ||
      folder.empty() || folder.size() > kMaxInstallFolderBytes)
    return std::nullopt;
  return std::filesystem::path(folder) / kMessageFileName;
}

/// The tables of steps 2 to 4, in search order.
std::vector<std::filesystem::path> TablePaths(const MessageTableSearch& search) {
  std::vector<std::filesystem::path> paths;
  if (!search.host_table.empty()) paths.push_back(search.host_table);
  if (auto library = FirstLibraryTable(search)) paths.push_back(std::move(*library));
  if (search.use_install_folder)
    if (auto installed = InstallFolderTable()) paths.push_back(std::move(*installed));
  return paths;
}

/// The first text of `number` in the tables, trying `languages` in order within each one.
std::optional<std::u16string> SearchTables(std::span<const std::filesystem::path> paths,
                                           std::uint32_t number,
                                           std::span<const LCID> languages) {
  // Every language is tried within one table before the next table is opened, so a text in the
  // host table, in any of the listed languages, beats one in a later table.
  for (const std::filesystem::path& path : paths) {
    const std::shared_ptr<const MessageTable> table = CachedMessageTable(path);
    if (!table) continue;
    for (LCID language : languages) {
      const std::u16string* text = table->Find(language, number);
      // A text of kTextBufferUnits units or more counts as missing, and the next language is
      // tried; the length is checked before the CR LF is dropped, so the CR LF counts toward the
      // limit.
      if (!text || text->size() >= kTextBufferUnits) continue;
      std::u16string_view found(*text);
      if (found.ends_with(kLineEnd)) found.remove_suffix(kLineEnd.size());
      return std::u16string(found);
    }
  }
  return std::nullopt;
}

// Eight characters hold any 32-bit value in hex; to_chars writes no leading zeros, so 0x1 gives
// "1", and 0xc7000014 becomes "C7000014" after the upper-casing.
std::u16string HexForm(HRESULT code) {
  char digits[8];
  const auto result =
      std::to_chars(std::begin(digits), std::end(digits), static_cast<std::uint32_t>(code), 16);
  std::u16string text(std::begin(digits), result.ptr);
  std::transform(text.begin(), text.end(), text.begin(), [](char16_t c) {
    return c >= u'a' && c <= u'f' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  });
  return text;
}

std::u16string TextOrHex(HRESULT code, LCID lang, const MessageTableSearch& search, bool* found) {
  const std::uint32_t number = MessageNumber(code);
  // LanguageOf keeps only the low 16 bits, so a locale of 0x10407 asks for 0x0407.
  const LCID requested = LanguageOf(lang);
  const LCID thread_language = LanguageOf(GetThreadLocale());
  const std::vector<std::filesystem::path> paths = TablePaths(search);
  const LCID defaults[] = {thread_language, LANG_ENGLISH_US};
  // A nonzero request searches only that language; 0 searches the thread's language, then 1033.
  const std::span<const LCID> languages =
      requested != 0 ? std::span<const LCID>(&requested, 1) : std::span<const LCID>(defaults);
  std::optional<std::u16string> text = SearchTables(paths, number, languages);
  // The 1033-only pass runs only when neither the requested nor the thread's language is 1033;
  // with a request of 0 and a thread in 1033 it would only repeat the first pass.
  if (!text && requested != LANG_ENGLISH_US && thread_language != LANG_ENGLISH_US)
    text = SearchTables(paths, number, std::span<const LCID>(&LANG_ENGLISH_US, 1));
  *found = text.has_value();
  return text ? std::move(*text) : HexForm(code);
}

// Splits a colon-separated list and drops empty entries, so "a::b:" adds a and b; a null list adds
// nothing.
void AppendPathList(const char* list, std::vector<std::filesystem::path>& dirs) {
  std::string_view rest = list ? list : "";
  while (!rest.empty()) {
    const auto end = rest.find(kPathListSeparator);
    const std::string_view dir = rest.substr(0, end);
    if (!dir.empty()) dirs.emplace_back(dir);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
}

}  // namespace

// The library folders end up in this order: the LD_LIBRARY_PATH entries, the program's folder,
// then the install libdir. For a program /opt/t/gw the host table is /opt/t/gw.msg; with no
// program path there is neither a host table nor a program folder.
MessageTableSearch DefaultMessageTableSearch() {
  MessageTableSearch search;
  const std::filesystem::path program = ProgramPath();
  AppendPathList(getenv("LD_LIBRARY_PATH"), search.library_dirs);
  if (!program.empty()) {
    search.host_table = program;
    search.host_table += kHostTableExtension;
    search.library_dirs.push_back(program.parent_path());
  }
  search.library_dirs.emplace_back(TELVANE_INSTALL_LIBDIR);
  return search;
}

HRESULT LookupResultText(HRESULT code, LCID lang, std::u16string* text,
                         const MessageTableSearch& search) {
  // Only a null text returns E_POINTER; every other outcome fills text.
  if (!text) return E_POINTER;
  bool found = false;
  // A std::exception from any step, such as a filesystem or allocation error, leaves found false,
  // so the caller gets the hex form with S_FALSE.
  try {
    *text = TextOrHex(code, lang, search, &found);
  } catch (const std::exception&) {  // an unreadable table must not cost the caller its text
    *text = HexForm(code);
  }
  return found ? S_OK : S_FALSE;
}
