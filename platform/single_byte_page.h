// Conversion tables of single-byte code pages, built once per page from iconv, so that
// converting text in such a page needs neither iconv nor an allocation per call.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

/// Byte -> UTF-16 and UTF-16 -> byte tables of one stateless single-byte character set.
struct SingleBytePage {
  std::array<char16_t, 256> wide;    // '?' for a byte the set leaves undefined
  std::array<char, 0x10000> narrow;  // '?' for a code unit the set cannot hold
};

/// Builds the tables of `charset` from iconv. Gives null when iconv does not know the set
/// or the set is not single-byte and stateless: some byte does not decode to exactly one
/// code unit on its own and in sequence, or some character encodes to more than one byte.
std::unique_ptr<SingleBytePage> BuildSingleBytePage(const std::string& charset);

/// Decodes `bytes` into `out` (its content replaced, its capacity reused).
void DecodeSingleByte(const SingleBytePage& page, std::string_view bytes, std::u16string& out);

/// Encodes the start of `text` into `out` until either runs out; a surrogate pair is one
/// character and becomes one '?'. Returns the number of bytes written.
std::size_t EncodeSingleByte(const SingleBytePage& page, std::u16string_view text,
                             std::span<char> out);
