// How much text one part of a message carries, as clients cut long texts and the gateway
// checks them: a text with a character above 0xFF goes out in UCS2, any other in a one-byte
// form, and a part of a concatenated message gives up room to its header.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t kNarrowSingleCapacity = 160;
inline constexpr std::size_t kNarrowPartCapacity = 152;
inline constexpr std::size_t kWideSingleCapacity = 70;
inline constexpr std::size_t kWidePartCapacity = 67;

/// Whether `text` has a character above 0xFF, and so needs UCS2.
bool IsWideText(std::u16string_view text);

/// The characters (UTF-16 units) one message carries with `text`'s coding: alone, or as a
/// part of a concatenated message.
std::size_t PartCapacity(std::u16string_view text, bool concatenated);
