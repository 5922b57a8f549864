#include "core/printable_text.h"

#include <cstdio>

#include "platform/utf.h"

namespace {

constexpr char16_t kBackslash = u'\\';
constexpr std::u16string_view kCutMark = u"...";

// C0 and C1 controls and DEL: any of them may end a line or drive a terminal.
bool NeedsEscape(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == kBackslash; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

void AppendEscaped(std::u16string& out, char16_t c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
  for (const char* p = hex; *p != '\0'; ++p) out.push_back(static_cast<char16_t>(*p));
}

}  // namespace

std::u16string PrintableText(std::u16string_view text) {
  std::u16string out;
  std::size_t characters = 0;
  std::size_t i = 0;
  for (; i < text.size() && characters < kMaxPrintedCharacters; ++i, ++characters) {
    const char16_t c = text[i];
    if (NeedsEscape(c)) {
      AppendEscaped(out, c);
      continue;
    }
    out.push_back(c);
    // A pair of surrogates is one character and is never cut in two.
    if (IsHighSurrogate(c) && i + 1 < text.size()) out.push_back(text[++i]);
  }
  if (i < text.size()) out += kCutMark;
  return out;
}

std::string PrintableText(std::string_view text) {
  return Utf8FromUtf16(PrintableText(Utf16FromUtf8(text)));
}
