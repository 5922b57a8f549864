// The scrambled copy of the start block, by which the service recognises its own clients.
#pragma once

#include <cstdint>
#include <span>
#include <string>

/// The scrambling constant the service and all its clients share. Both sides take it as a
/// setting; this is the value they are built with, and a client and its service must agree.
inline constexpr std::uint8_t kStartScrambleConstant = 0xA7;

/// The scrambled form of `block`: 2 + 2 * size letters 'A' to 'P'. The first two encode m,
/// the square (mod 256) of the XOR of all bytes and `constant`; then each byte XOR m, low
/// nibble first.
std::string ScrambleStartBlock(std::span<const std::uint8_t> block, std::uint8_t constant);
