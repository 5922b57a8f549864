#include "push/console_colour.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 8> kLevelAttributes{{
    {1, 9}, {2, 207}, {3, 12}, {4, 14}, {5, 11}, {6, 15}, {254, 7}, {255, 10},
}};

/// The ANSI colour index (0 black .. 7 white) of a console colour's three low bits,
/// whose blue and red bits lie the other way round.
int AnsiIndex(std::uint8_t colour) { return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2); }

}  // namespace

std::optional<std::uint8_t> LevelConsoleAttribute(std::uint8_t level) {
  for (const auto& [known, attribute] : kLevelAttributes) {
    if (known == level) return attribute;
  }
  return std::nullopt;
}

std::string AnsiColourSequence(std::uint8_t attribute) {
  const std::uint8_t foreground = attribute & 0x0F;
  const std::uint8_t background = attribute >> 4;
  const int fg = ((foreground & 8) ? 90 : 30) + AnsiIndex(foreground);
  const int bg = ((background & 8) ? 100 : 40) + AnsiIndex(background);
  return "\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}
