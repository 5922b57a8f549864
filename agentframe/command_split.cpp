/*
 * Splits an ExecCommand text into its commands, skipping empty pieces.
 */
#include "agentframe/command_split.h"

#include <algorithm>

std::vector<std::u16string_view> SplitCommands(std::u16string_view commands) {
  constexpr std::u16string_view kSeparators = u"; ";
  std::vector<std::u16string_view> pieces;
  std::size_t start = 0;
  while (start < commands.size()) {
    // When no separator is left, npos is clamped to the size; for "AT;;ATI" the empty piece
    // between the semicolons is skipped.
    const std::size_t end = std::min(commands.find_first_of(kSeparators, start), commands.size());
    if (end > start) pieces.push_back(commands.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}
