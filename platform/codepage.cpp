#include "platform/codepage.h"

#include <langinfo.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <iterator>

#include "platform/charset_converter.h"
#include "platform/registry.h"

namespace {

constexpr unsigned kDefaultAnsiCodePage = 1251;
constexpr unsigned kDefaultOemCodePage = 437;
constexpr const char* kAcpVariable = "TELVANE_ACP";
constexpr std::string_view kSettingsKey = "Software\\ZERODOR\\TELVANE.3";
constexpr std::string_view kAcpValue = "AnsiCodePage";

struct CodePagePair {
  unsigned ansi;
  unsigned oem;
};

// The DOS page Windows pairs with each ANSI page.
constexpr CodePagePair kOemPartners[] = {
    {874, 874},   {932, 932},   {936, 936},   {949, 949},   {950, 950},
    {1250, 852},  {1251, 866},  {1252, 850},  {1253, 737},  {1254, 857},
    {1255, 862},  {1256, 720},  {1257, 775},  {1258, 1258}, {CP_UTF8, CP_UTF8},
};

struct CharsetName {
  unsigned codepage;
  const char* name;
};

// Pages whose iconv name is not simply "CP" followed by the number.
constexpr CharsetName kCharsetNames[] = {
    {CP_UTF8, "UTF-8"},       {20127, "ASCII"},         {20866, "KOI8-R"},
    {21866, "KOI8-U"},        {28591, "ISO-8859-1"},    {28592, "ISO-8859-2"},
    {28595, "ISO-8859-5"},    {28597, "ISO-8859-7"},    {28605, "ISO-8859-15"},
};

std::atomic<unsigned> g_acp_override{0};

std::string CharsetOf(unsigned codepage) {
  for (const CharsetName& entry : kCharsetNames)
    if (entry.codepage == codepage) return entry.name;
  return "CP" + std::to_string(codepage);
}

unsigned Resolve(unsigned codepage) {
  if (codepage == CP_ACP) return GetACP();
  if (codepage == CP_OEMCP) return GetOEMCP();
  return codepage;
}

bool UsableAnsiPage(std::uint32_t codepage) {
  return codepage > CP_OEMCP && CharsetSupported(CharsetOf(codepage));
}

/// The page named by TELVANE_ACP, or 0 when the variable is unset or unusable.
unsigned AcpFromEnvironment() {
  const char* text = getenv(kAcpVariable);
  if (!text) return 0;
  const std::string_view value(text);
  unsigned codepage = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), codepage);
  const bool whole = error == std::errc{} && end == value.data() + value.size();
  return whole && UsableAnsiPage(codepage) ? codepage : 0;
}

/// The page of the machine setting "AnsiCodePage", or 0 when absent or unusable.
unsigned AcpFromRegistry() {
  std::uint32_t codepage = 0;
  if (registry::GetDword(Hive::LocalMachine, kSettingsKey, kAcpValue, &codepage) !=
      ERROR_SUCCESS)
    return 0;
  return UsableAnsiPage(codepage) ? codepage : 0;
}

std::string TerminalCharset() { return nl_langinfo(CODESET); }

}  // namespace

unsigned ConfiguredACP() {
  if (unsigned codepage = AcpFromEnvironment()) return codepage;
  if (unsigned codepage = AcpFromRegistry()) return codepage;
  return kDefaultAnsiCodePage;
}

unsigned GetACP() {
  if (unsigned codepage = g_acp_override.load(std::memory_order_relaxed)) return codepage;
  static const unsigned configured = ConfiguredACP();
  return configured;
}

unsigned GetOEMCP() {
  const unsigned ansi = GetACP();
  const auto* pair = std::find_if(std::begin(kOemPartners), std::end(kOemPartners),
                                  [ansi](const CodePagePair& p) { return p.ansi == ansi; });
  return pair == std::end(kOemPartners) ? kDefaultOemCodePage : pair->oem;
}

void SetACPForTesting(unsigned codepage) {
  g_acp_override.store(codepage, std::memory_order_relaxed);
}

std::u16string MultiByteToWide(unsigned codepage, std::string_view bytes) {
  if (bytes.empty()) return {};
  return DecodeCharset(CharsetOf(Resolve(codepage)), bytes);
}

std::string WideToMultiByte(unsigned codepage, std::u16string_view text) {
  if (text.empty()) return {};
  return EncodeCharset(CharsetOf(Resolve(codepage)), text);
}

std::string TerminalFromWide(std::u16string_view text) {
  if (text.empty()) return {};
  return EncodeCharset(TerminalCharset(), text);
}

std::u16string WideFromTerminal(std::string_view bytes) {
  if (bytes.empty()) return {};
  return DecodeCharset(TerminalCharset(), bytes);
}
