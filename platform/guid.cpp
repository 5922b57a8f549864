/*
 * Parses and formats the 38-character braced identifier text at run time, with the dash and
 * hex-group positions that MakeGuid uses at compile time; FormatGuid writes the same layout back
 * in upper case.
 */
#include "platform/guid.h"

#include <cstdio>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `count` hex digits at `pos`; false on any non-digit.
bool ReadHex(std::string_view text, std::size_t pos, std::size_t count, std::uint32_t& value) {
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = HexValue(text[pos + i]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

}  // namespace

std::optional<GUID> ParseGuid(std::string_view text) {
  // Checking the length first keeps every fixed-position read below inside the text.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  for (std::size_t dash : {9u, 14u, 19u, 24u})
    if (text[dash] != '-') return std::nullopt;

  GUID guid;
  std::uint32_t part = 0;
  if (!ReadHex(text, 1, 8, guid.Data1)) return std::nullopt;
  if (!ReadHex(text, 10, 4, part)) return std::nullopt;
  guid.Data2 = static_cast<std::uint16_t>(part);
  if (!ReadHex(text, 15, 4, part)) return std::nullopt;
  guid.Data3 = static_cast<std::uint16_t>(part);
  for (std::size_t i = 0; i < 8; ++i) {
    // Data4's first two bytes sit at 20 and 22, before the dash at 24; the other six start at 25,
    // so i = 2 reads 25 and i = 7 reads 35, just before the closing brace.
    const std::size_t pos = i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2);
    if (!ReadHex(text, pos, 2, part)) return std::nullopt;
    guid.Data4[i] = static_cast<std::uint8_t>(part);
  }
  return guid;
}

std::string FormatGuid(const GUID& g) {
  // 38 characters plus the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}
