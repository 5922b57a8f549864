/*
 * Maps numbered code pages onto UTF-16 conversions. CP_ACP and CP_OEMCP resolve to the configured
 * ANSI page and the DOS page paired with it; a resolved page with single-byte tables converts
 * through SingleBytePage tables kept for the process, and any other page goes through iconv under
 * the name CharsetOf gives. The ANSI page is the test override when set, else the first usable
 * page from the environment, the machine setting or the default.
 */
#include "platform/codepage.h"

#include <langinfo.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/charset_converter.h"
#include "platform/registry.h"
#include "platform/single_byte_page.h"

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

// Zero means no override, so SetACPForTesting(0) returns GetACP to the configured page.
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
  // Rejects CP_OEMCP and any number at or below it, and requires iconv to convert the page both to
  // and from UTF-16.
  return codepage > CP_OEMCP && CharsetSupported(CharsetOf(codepage));
}

/// The page named by TELVANE_ACP, or 0 when the variable is unset or unusable.
unsigned AcpFromEnvironment() {
  const char* text = getenv(kAcpVariable);
  if (!text) return 0;
  const std::string_view value(text);
  unsigned codepage = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), codepage);
  // The number must fill the whole value: "1251" is taken, while "1251x", " 1251", an empty value
  // or one beyond unsigned range all give 0.
  const bool whole = error == std::errc{} && end == value.data() + value.size();
  return whole && UsableAnsiPage(codepage) ? codepage : 0;
}

/// The page of the machine setting "AnsiCodePage", or 0 when absent or unusable.
unsigned AcpFromRegistry() {
  std::uint32_t codepage = 0;
  // Any status other than ERROR_SUCCESS gives 0, so ConfiguredACP falls through to the default.
  if (registry::GetDword(Hive::LocalMachine, kSettingsKey, kAcpValue, &codepage) !=
      ERROR_SUCCESS)
    return 0;
  return UsableAnsiPage(codepage) ? codepage : 0;
}

// Follows the process's current LC_CTYPE locale, not the ANSI page.
std::string TerminalCharset() { return nl_langinfo(CODESET); }

/// The tables of `codepage` (already resolved), or null when it is not a single-byte page.
/// Built once per page and kept for the process; each thread remembers its last answer, so
/// the common case of one page costs no lock.
const SingleBytePage* SingleBytePageOf(unsigned codepage) {
  struct Known {
    unsigned codepage;
    std::unique_ptr<SingleBytePage> page;  // null: not single-byte
  };
  static std::mutex mutex;
  static std::vector<Known> known;
  thread_local unsigned last_codepage = 0;
  thread_local const SingleBytePage* last_page = nullptr;
  // A thread asking again for its previous page skips the lock; the pointer stays valid because
  // entries are never removed and each table lives behind its own unique_ptr.
  if (codepage == last_codepage) return last_page;

  std::lock_guard lock(mutex);
  auto found = std::find_if(known.begin(), known.end(),
                            [codepage](const Known& k) { return k.codepage == codepage; });
  // A new page is built here and a null result is stored too, so a multi-byte page is probed only
  // once.
  if (found == known.end())
    found = known.insert(known.end(), {codepage, BuildSingleBytePage(CharsetOf(codepage))});
  last_codepage = codepage;
  last_page = found->page.get();
  return last_page;
}

}  // namespace

unsigned ConfiguredACP() {
  if (unsigned codepage = AcpFromEnvironment()) return codepage;
  if (unsigned codepage = AcpFromRegistry()) return codepage;
  return kDefaultAnsiCodePage;
}

unsigned GetACP() {
  // The override is read on every call; the configured page is worked out once and kept, so later
  // environment or setting changes are not seen.
  if (unsigned codepage = g_acp_override.load(std::memory_order_relaxed)) return codepage;
  static const unsigned configured = ConfiguredACP();
  return configured;
}

unsigned GetOEMCP() {
  const unsigned ansi = GetACP();
  const auto* pair = std::find_if(std::begin(kOemPartners), std::end(kOemPartners),
                                  [ansi](const CodePagePair& p) { return p.ansi == ansi; });
  // For example ANSI 1251 gives 866 and 1252 gives 850, while a page absent from kOemPartners,
  // such as 20866, gives 437.
  return pair == std::end(kOemPartners) ? kDefaultOemCodePage : pair->oem;
}

void SetACPForTesting(unsigned codepage) {
  g_acp_override.store(codepage, std::memory_order_relaxed);
}

std::u16string MultiByteToWide(unsigned codepage, std::string_view bytes) {
  std::u16string out;
  MultiByteToWide(codepage, bytes, out);
  return out;
}

void MultiByteToWide(unsigned codepage, std::string_view bytes, std::u16string& out) {
  const unsigned page = Resolve(codepage);
  if (const SingleBytePage* table = SingleBytePageOf(page))
    DecodeSingleByte(*table, bytes, out);
  else if (bytes.empty())
    out.clear();
  else
    out = DecodeCharset(CharsetOf(page), bytes);
}

std::string WideToMultiByte(unsigned codepage, std::u16string_view text) {
  if (text.empty()) return {};
  const unsigned page = Resolve(codepage);
  if (const SingleBytePage* table = SingleBytePageOf(page)) {
    // Sized at one byte per code unit, then cut to the count EncodeSingleByte returns.
    std::string out(text.size(), '\0');
    out.resize(EncodeSingleByte(*table, text, out));
    return out;
  }
  return EncodeCharset(CharsetOf(page), text);
}

std::size_t WideToMultiByte(unsigned codepage, std::u16string_view text, std::span<char> out) {
  if (text.empty() || out.empty()) return 0;
  if (const SingleBytePage* table = SingleBytePageOf(Resolve(codepage)))
    return EncodeSingleByte(*table, text, out);
  // Other pages are encoded whole and cut at the span's size: 10 encoded bytes into a 4-byte span
  // copy the first 4 and return 4.
  const std::string whole = WideToMultiByte(codepage, text);
  const std::size_t count = std::min(whole.size(), out.size());
  std::copy_n(whole.begin(), count, out.begin());
  return count;
}

std::string TerminalFromWide(std::u16string_view text) {
  if (text.empty()) return {};
  return EncodeCharset(TerminalCharset(), text);
}

std::u16string WideFromTerminal(std::string_view bytes) {
  if (bytes.empty()) return {};
  return DecodeCharset(TerminalCharset(), bytes);
}
