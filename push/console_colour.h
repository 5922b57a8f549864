// Console colours of log levels, as console attributes (background in the high four bits,
// foreground in the low four; bit 0 blue, 1 green, 2 red, 3 bright) and as ANSI sequences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The console attribute a log line of `level` is printed in, or nothing for a level
/// that leaves the colour unchanged.
std::optional<std::uint8_t> LevelConsoleAttribute(std::uint8_t level);

/// The ANSI sequence that selects the colours of console attribute `attribute`.
std::string AnsiColourSequence(std::uint8_t attribute);

/// The ANSI sequence that returns to the terminal's default colours.
inline constexpr const char* kAnsiColourReset = "\x1b[0m";
