#include "push/console_output.h"

#include <unistd.h>

#include <string>

#include "platform/codepage.h"

namespace {

std::string_view ColourSequence(ConsoleColour colour) {
  return colour == ConsoleColour::kBrightRed ? "\x1b[1;31m" : "\x1b[1;37m";
}

constexpr std::string_view kNormalColour = "\x1b[0m";

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

void PrintColoured(std::FILE* stream, std::string_view text, ConsoleColour colour) {
  const bool terminal = ::isatty(::fileno(stream)) != 0;
  if (terminal) Write(stream, ColourSequence(colour));
  Write(stream, text);
  if (terminal) Write(stream, kNormalColour);
  std::fflush(stream);
}

void PrintWide(std::FILE* stream, std::u16string_view text) { Write(stream, TerminalFromWide(text)); }

void PrintErrorLine(std::FILE* stream, std::u16string_view text, bool empty_line) {
  PrintColoured(stream, TerminalFromWide(text), ConsoleColour::kBrightRed);
  if (empty_line) Write(stream, "\n\n");
  std::fflush(stream);
}
