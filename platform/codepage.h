// ANSI and OEM code pages. The process's ANSI page is Windows-1251 unless TELVANE_ACP or
// the machine setting Software\ZERODOR\TELVANE.3 "AnsiCodePage" names another; the OEM
// page is its DOS partner (866 for 1251). Conversions go through iconv with handles cached
// per thread; single-byte pages go through tables built once from iconv, with the same
// results and without iconv or allocation on each call.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

inline constexpr unsigned CP_ACP = 0;
inline constexpr unsigned CP_OEMCP = 1;
inline constexpr unsigned CP_UTF8 = 65001;

/// The process's ANSI code page: TELVANE_ACP, else the machine registry value
/// "AnsiCodePage", else 1251. Read once per process (see ConfiguredACP).
unsigned GetACP();

/// The OEM (DOS) code page that partners the current ANSI page: 1251 -> 866,
/// 1252 -> 850, 1250 -> 852, ...; 437 for a page without a known partner.
unsigned GetOEMCP();

/// Reads the configured ANSI code page now, without the per-process caching of GetACP.
/// A setting that is not a number or names a page iconv cannot convert is ignored.
unsigned ConfiguredACP();

/// Overrides the process's ANSI code page (the OEM page follows); for tests only.
/// 0 returns to the configured page.
void SetACPForTesting(unsigned codepage);

/// Decodes `bytes` in `codepage` (CP_ACP and CP_OEMCP stand for the current pages,
/// 65001 is UTF-8). Bytes the page does not define become '?'.
std::u16string MultiByteToWide(unsigned codepage, std::string_view bytes);

/// As MultiByteToWide above, into `out` (its content replaced); on a single-byte page the
/// conversion reuses the capacity of `out` and allocates nothing beyond it.
void MultiByteToWide(unsigned codepage, std::string_view bytes, std::u16string& out);

/// Encodes `text` in `codepage`; each character the page cannot hold becomes one '?'.
std::string WideToMultiByte(unsigned codepage, std::u16string_view text);

/// Writes the first out.size() bytes (or fewer, when the text is shorter) of
/// WideToMultiByte(codepage, text) into `out` and returns how many were written. On a
/// single-byte page only that start of the text is converted, and nothing is allocated.
std::size_t WideToMultiByte(unsigned codepage, std::u16string_view text, std::span<char> out);

/// Encodes `text` in the terminal's own charset (the LC_CTYPE locale's codeset, once the
/// program has called setlocale(LC_CTYPE, "")), for console output.
std::string TerminalFromWide(std::u16string_view text);

/// Decodes text from the terminal's charset, such as command-line arguments.
std::u16string WideFromTerminal(std::string_view bytes);
