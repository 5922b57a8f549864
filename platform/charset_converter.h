// Conversions between UTF-16 and any character set iconv knows by name, with handles
// cached per thread so that a conversion costs no iconv_open. Used by platform/codepage;
// components convert through the code-page functions there.
#pragma once

#include <string>
#include <string_view>

/// Whether iconv can convert between UTF-16 and `charset` (for example "CP1251").
bool CharsetSupported(const std::string& charset);

/// Decodes `bytes` in `charset` to UTF-16. A byte sequence the set does not define becomes
/// one '?' per undefined byte; a sequence cut off at the end becomes one '?'. An unknown
/// set keeps ASCII bytes and turns the others into '?'.
std::u16string DecodeCharset(const std::string& charset, std::string_view bytes);

/// Encodes `text` in `charset`. A character the set cannot hold becomes one '?' (a
/// surrogate pair is one character); an unknown set keeps ASCII and turns the rest into '?'.
std::string EncodeCharset(const std::string& charset, std::u16string_view text);
