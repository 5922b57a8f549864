// The GSM 7-bit default alphabet as two tables: ANSI byte to septet for sending, septet to
// ANSI byte for receiving. Neither is the inverse of the other: sending maps the ASCII
// positions straight across (so the square brackets go out as the GSM letters at those
// positions), receiving gives each GSM character its ISO 8859-1 byte.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::uint8_t kGsmEscape = 0x1B;
inline constexpr std::uint8_t kGsmSpace = 0x20;
inline constexpr std::uint8_t kGsmAtSign = 0x00;  // the septet of '@'
inline constexpr std::uint8_t kAnsiAtSign = 0x40;
inline constexpr std::size_t kGsmSeptetCount = 128;

/// Septet of every ANSI byte; 0 (also the septet of '@') for a byte without a 7-bit form.
extern const std::array<std::uint8_t, 256> kSeptetOfAnsi;

/// ANSI byte of every septet; the Greek capitals give a space, the escape stays 0x1B.
extern const std::array<std::uint8_t, kGsmSeptetCount> kAnsiOfSeptet;

/// The septet that stands for ANSI byte `byte`, 0 when the byte has no 7-bit form.
inline std::uint8_t SeptetFromAnsi(std::uint8_t byte) { return kSeptetOfAnsi[byte]; }

/// The ANSI byte of `septet` (its low seven bits).
inline std::uint8_t AnsiFromSeptet(std::uint8_t septet) {
  return kAnsiOfSeptet[septet & (kGsmSeptetCount - 1)];
}

/// Whether every byte of `text` has a 7-bit form: none other than '@' maps to 0.
bool FitsGsmAlphabet(std::string_view text);
