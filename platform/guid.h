// Class and interface identifiers in the braced text form
// "{8D61D4D9-24C6-42EA-A0C8-07E7D2044BC7}".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

/// Parses the braced form (hex digits in either case). Anything else, including a
/// missing brace or trailing characters, gives nothing.
std::optional<GUID> ParseGuid(std::string_view text);

/// Formats the braced form with upper-case hex digits.
std::string FormatGuid(const GUID& guid);

/// Compile-time identifier from its braced form; malformed text fails the build.
consteval GUID MakeGuid(std::string_view text);

inline constexpr GUID GUID_NULL{};

// ---- implementation of the consteval parser ----
namespace guid_detail {
consteval std::uint32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  throw "not a hexadecimal digit";
}
consteval std::uint32_t Hex(std::string_view text, std::size_t pos, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value * 16 + HexDigit(text[pos + i]);
  return value;
}
}  // namespace guid_detail

consteval GUID MakeGuid(std::string_view text) {
  using guid_detail::Hex;
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-')
    throw "malformed identifier";
  GUID g;
  g.Data1 = Hex(text, 1, 8);
  g.Data2 = static_cast<std::uint16_t>(Hex(text, 10, 4));
  g.Data3 = static_cast<std::uint16_t>(Hex(text, 15, 4));
  g.Data4[0] = static_cast<std::uint8_t>(Hex(text, 20, 2));
  g.Data4[1] = static_cast<std::uint8_t>(Hex(text, 22, 2));
  for (std::size_t i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(Hex(text, 25 + 2 * i, 2));
  return g;
}
