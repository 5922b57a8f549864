/*
 * Converts between GSM 7-bit septets and UTF-16 with two tables. kDefaultAlphabet is indexed by
 * septet, and kExtension holds the pairs reached after the escape septet. Decoding indexes the
 * first table and searches the second. Encoding searches the default table first, then falls back
 * to the extension table and writes the escape before the extension septet.
 */
#include "sim/gsm7_unicode.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint8_t kSeptetMask = 0x7F;

// The character of each septet of the default alphabet (0x1B, the escape, as itself).
constexpr std::array<char16_t, 128> kDefaultAlphabet = {
    u'@',    u'\u00A3', u'$',     u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',  u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',    u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u'\x1B', u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',    u'!',      u'"',     u'#',      u'\u00A4', u'%',      u'&',      u'\'',
    u'(',    u')',      u'*',     u'+',      u',',      u'-',      u'.',      u'/',
    u'0',    u'1',      u'2',     u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',    u'9',      u':',     u';',      u'<',      u'=',      u'>',      u'?',
    u'\u00A1', u'A',    u'B',     u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',    u'I',      u'J',     u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',    u'Q',      u'R',     u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',    u'Y',      u'Z',     u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',    u'b',     u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',    u'i',      u'j',     u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',    u'q',      u'r',     u's',      u't',      u'u',      u'v',      u'w',
    u'x',    u'y',      u'z',     u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

struct ExtensionEntry {
  std::uint8_t septet;
  char16_t character;
};

// Characters reached through the escape.
constexpr ExtensionEntry kExtension[] = {
    {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'\u20AC'},
};

// Linear search of the ten pairs; a septet with no pair decodes as a space.
char16_t ExtensionCharacter(std::uint8_t septet) {
  for (const ExtensionEntry& e : kExtension)
    if (e.septet == septet) return e.character;
  return u' ';
}

}  // namespace

std::u16string Gsm7ToUtf16(std::span<const std::uint8_t> septets) {
  std::u16string text;
  text.reserve(septets.size());
  for (std::size_t i = 0; i < septets.size(); ++i) {
    // Only the low seven bits are used, so any byte value indexes the 128-entry table within
    // range.
    const std::uint8_t septet = septets[i] & kSeptetMask;
    if (septet != kGsm7Escape) {
      text.push_back(kDefaultAlphabet[septet]);
    } else if (i + 1 < septets.size()) {
      text.push_back(ExtensionCharacter(septets[++i] & kSeptetMask));
    }
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> Utf16ToGsm7(std::u16string_view text) {
  std::vector<std::uint8_t> septets;
  // Extension characters take two septets, so the result can grow past this reserve.
  septets.reserve(text.size());
  for (char16_t c : text) {
    const auto* found = std::find(kDefaultAlphabet.begin(), kDefaultAlphabet.end(), c);
    // The table's escape position holds the escape character itself, so that character is not
    // encoded there. kExtension has no pair for it either, so text that contains it gives nothing.
    if (c != u'\x1B' && found != kDefaultAlphabet.end()) {
      septets.push_back(static_cast<std::uint8_t>(found - kDefaultAlphabet.begin()));
      continue;
    }
    const auto* ext = std::find_if(std::begin(kExtension), std::end(kExtension),
                                   [c](const ExtensionEntry& e) { return e.character == c; });
    if (ext == std::end(kExtension)) return std::nullopt;
    // For example, '{' becomes the escape followed by 0x28.
    septets.push_back(kGsm7Escape);
    septets.push_back(ext->septet);
  }
  return septets;
}
