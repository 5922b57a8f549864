// Conversions between UTF-8 and UTF-16. Malformed input (a stray continuation byte, an
// unpaired surrogate) becomes U+FFFD instead of failing, so outside text always converts.
#pragma once

#include <string>
#include <string_view>

std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

/// Appends the UTF-8 form of `text` to `out` (no clearing), for callers that build one
/// large buffer.
void AppendUtf8(std::u16string_view text, std::string& out);
