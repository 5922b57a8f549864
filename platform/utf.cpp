#include "platform/utf.h"

#include <cstdint>
#include <cstring>

// Both directions size the output once for the worst case and write through a pointer:
// message documents are megabytes of mostly ASCII, and per-character appends dominated
// their conversion.

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::uint64_t kHighBits8 = 0x8080808080808080ull;
constexpr std::uint64_t kHighBits16 = 0xFF80FF80FF80FF80ull;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point at `pos`, advancing it; malformed sequences yield U+FFFD and
// consume one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;

  std::size_t extra;
  char32_t value;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) { extra = 1; value = lead & 0x1Fu; minimum = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { extra = 2; value = lead & 0x0Fu; minimum = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { extra = 3; value = lead & 0x07u; minimum = 0x10000; }
  else return kReplacement;

  if (text.size() - pos < extra) return kReplacement;
  for (std::size_t i = 0; i < extra; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(byte)) return kReplacement;
    value = (value << 6) | (byte & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return kReplacement;
  pos += extra;
  return value;
}

// Writes the UTF-8 form of `cp` at `out`, returning the end.
char* EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
  // Every byte yields at most one code unit (a 4-byte sequence yields two).
  std::u16string out(text.size(), u'\0');
  char16_t* dst = out.data();
  const char* src = text.data();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::uint64_t block;
    if (text.size() - pos >= 8 && (std::memcpy(&block, src + pos, 8), (block & kHighBits8) == 0)) {
      for (int i = 0; i < 8; ++i) dst[i] = static_cast<unsigned char>(src[pos + i]);
      dst += 8;
      pos += 8;
      continue;
    }
    const char32_t cp = DecodeUtf8(text, pos);
    if (cp < 0x10000) {
      *dst++ = static_cast<char16_t>(cp);
    } else {
      *dst++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      *dst++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
  // Every code unit yields at most three bytes (a surrogate pair yields four for two).
  const std::size_t start = out.size();
  out.resize(start + text.size() * 3);
  char* dst = out.data() + start;
  const char16_t* src = text.data();
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    std::uint64_t block;
    if (size - i >= 4 && (std::memcpy(&block, src + i, 8), (block & kHighBits16) == 0)) {
      for (int k = 0; k < 4; ++k) dst[k] = static_cast<char>(src[i + k]);
      dst += 4;
      i += 4;
      continue;
    }
    const char16_t unit = src[i++];
    if (IsHighSurrogate(unit) && i < size && IsLowSurrogate(src[i])) {
      const char32_t high = unit - 0xD800u;
      const char32_t low = src[i++] - 0xDC00u;
      dst = EncodeUtf8(0x10000 + (high << 10) + low, dst);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      dst = EncodeUtf8(kReplacement, dst);
    } else {
      dst = EncodeUtf8(unit, dst);
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}
