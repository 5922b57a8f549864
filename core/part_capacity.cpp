/*
 * Chooses a message part's capacity: the UCS2 limits when any UTF-16 unit exceeds 0xFF, else the
 * one-byte limits, each smaller for a concatenated part.
 */
#include "core/part_capacity.h"

#include <algorithm>

bool IsWideText(std::u16string_view text) {
  return std::ranges::any_of(text, [](char16_t c) { return c > 0xFF; });
}

std::size_t PartCapacity(std::u16string_view text, bool concatenated) {
  if (IsWideText(text)) return concatenated ? kWidePartCapacity : kWideSingleCapacity;
  return concatenated ? kNarrowPartCapacity : kNarrowSingleCapacity;
}
