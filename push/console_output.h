// Writing the sender's texts to the terminal: its own charset, colours only on a terminal.
#pragma once

#include <cstdio>
#include <string_view>

/// Console colour attributes of the texts.
enum class ConsoleColour { kBrightWhite = 15, kBrightRed = 12 };

/// Writes `text` (already in the terminal's charset) to `stream`, in `colour` when the
/// stream is a terminal, restoring the normal colour afterwards.
void PrintColoured(std::FILE* stream, std::string_view text, ConsoleColour colour);

/// Writes `text` to `stream` in the terminal's charset.
void PrintWide(std::FILE* stream, std::u16string_view text);

/// Writes `text` as an error line in bright red, then a line end and an empty line; without
/// `empty_line` nothing follows the text, for the caller to end the line.
void PrintErrorLine(std::FILE* stream, std::u16string_view text, bool empty_line = true);
