// The GSM 7-bit default alphabet and its extension table in Unicode, for decoding what
// clients submit and encoding what the simulator delivers. (The core tables map to the
// ANSI code page; a simulator speaks to any client, so it works in Unicode.)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr std::uint8_t kGsm7Escape = 0x1B;

/// Decodes septets (one per element, low seven bits used) to UTF-16: the default alphabet,
/// and after an escape the extension table; an unknown escaped septet gives a space.
std::u16string Gsm7ToUtf16(std::span<const std::uint8_t> septets);

/// Encodes `text` as septets (extension characters as escape + septet), or nothing when a
/// character has no 7-bit form.
std::optional<std::vector<std::uint8_t>> Utf16ToGsm7(std::u16string_view text);
