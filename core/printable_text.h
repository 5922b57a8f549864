// Text a peer chose (a phone number, a user name) as one line of a log or a console may show
// it: cut short, so that one request cannot write pages, with every character that could end
// the line or drive a terminal written out as \xNN.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Most characters of a peer's text that PrintableText shows.
inline constexpr std::size_t kMaxPrintedCharacters = 64;

/// `text`'s first kMaxPrintedCharacters characters ("..." after them when there were more),
/// control characters (C0, DEL, C1) and '\' written as \xNN, so that it can neither end a
/// line nor pass itself off as something else.
std::u16string PrintableText(std::u16string_view text);
std::string PrintableText(std::string_view text);
