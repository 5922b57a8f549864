/*
 * Turns a start block into letters. A key m is the square of the XOR of every byte and the
 * constant, each byte is then XORed with m, and every byte is written as two letters.
 */
#include "session/start_scrambler.h"

#include <numeric>

namespace {

// Appends one byte as two letters 'A' + nibble, low nibble first.
void AppendLetters(std::uint8_t value, std::string& out) {
  out.push_back(static_cast<char>('A' + (value & 0x0F)));
  // Each nibble is 0 to 15, giving 'A' to 'P'; 0x3C gives 'M' then 'D'.
  out.push_back(static_cast<char>('A' + (value >> 4)));
}

}  // namespace

std::string ScrambleStartBlock(std::span<const std::uint8_t> block, std::uint8_t constant) {
  const std::uint8_t x = std::accumulate(block.begin(), block.end(), constant,
                                         [](std::uint8_t acc, std::uint8_t b) {
                                           return static_cast<std::uint8_t>(acc ^ b);
                                         });
  const auto m = static_cast<std::uint8_t>(x * x);
  std::string out;
  out.reserve(2 + 2 * block.size());
  AppendLetters(m, out);
  for (const std::uint8_t b : block) AppendLetters(static_cast<std::uint8_t>(b ^ m), out);
  return out;
}
