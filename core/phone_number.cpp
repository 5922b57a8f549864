#include "core/phone_number.h"

#include <cstdio>

#include "platform/utf.h"

namespace {

constexpr char16_t kBlank = u' ';
constexpr char16_t kPlus = u'+';
constexpr char16_t kBackslash = u'\\';
constexpr std::u16string_view kCutMark = u"...";

// Valid numbers are ASCII, so the check runs alike on UTF-8 bytes and UTF-16 units.
template <typename Char>
std::basic_string_view<Char> Trimmed(std::basic_string_view<Char> phone) {
  const std::size_t first = phone.find_first_not_of(static_cast<Char>(kBlank));
  if (first == phone.npos) return {};
  return phone.substr(first, phone.find_last_not_of(static_cast<Char>(kBlank)) - first + 1);
}

template <typename Char>
bool IsNumber(std::basic_string_view<Char> phone) {
  phone = Trimmed(phone);
  if (phone.empty() || phone.size() > kMaxPhoneCharacters) return false;
  if (phone.front() == static_cast<Char>(kPlus)) phone.remove_prefix(1);
  if (phone.empty()) return false;
  for (const Char c : phone) {
    if (c < static_cast<Char>('0') || c > static_cast<Char>('9')) return false;
  }
  return true;
}

// C0 and C1 controls and DEL: any of them may end a line or drive a terminal.
bool NeedsEscape(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == kBackslash; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

void AppendEscaped(std::u16string& out, char16_t c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
  for (const char* p = hex; *p != '\0'; ++p) out.push_back(static_cast<char16_t>(*p));
}

}  // namespace

bool IsPhoneNumber(std::u16string_view phone) { return IsNumber(phone); }

bool IsPhoneNumber(std::string_view phone) { return IsNumber(phone); }

std::string TrimmedPhone(std::string_view phone) { return std::string(Trimmed(phone)); }

std::u16string PrintablePhone(std::u16string_view phone) {
  std::u16string out;
  std::size_t characters = 0;
  std::size_t i = 0;
  for (; i < phone.size() && characters < kMaxPrintedPhoneCharacters; ++i, ++characters) {
    const char16_t c = phone[i];
    if (NeedsEscape(c)) {
      AppendEscaped(out, c);
      continue;
    }
    out.push_back(c);
    // A pair of surrogates is one character and is never cut in two.
    if (IsHighSurrogate(c) && i + 1 < phone.size()) out.push_back(phone[++i]);
  }
  if (i < phone.size()) out += kCutMark;
  return out;
}

std::string PrintablePhone(std::string_view phone) {
  return Utf8FromUtf16(PrintablePhone(Utf16FromUtf8(phone)));
}
