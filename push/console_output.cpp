/*
 * Writes texts to a stdio stream, converting UTF-16 text through TerminalFromWide. Coloured text
 * is wrapped in ANSI sequences only when the stream is a terminal.
 */
#include "push/console_output.h"

#include <unistd.h>

#include <string>

#include "platform/codepage.h"
#include "push/console_colour.h"

namespace {

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

void PrintColoured(std::FILE* stream, std::string_view text, ConsoleColour colour) {
  // Redirected output gets no escape sequences.
  const bool terminal = ::isatty(::fileno(stream)) != 0;
  // kBrightRed (12) has the bright bit and the red bit, giving foreground 91. Background 0 gives
  // 40, so the sequence is "\x1b[91;40m".
  if (terminal) Write(stream, AnsiColourSequence(static_cast<std::uint8_t>(colour)));
  Write(stream, text);
  if (terminal) Write(stream, kAnsiColourReset);
  std::fflush(stream);
}

void PrintWide(std::FILE* stream, std::u16string_view text) { Write(stream, TerminalFromWide(text)); }

void PrintErrorLine(std::FILE* stream, std::u16string_view text, bool empty_line) {
  PrintColoured(stream, TerminalFromWide(text), ConsoleColour::kBrightRed);
  // The error text carries no line end of its own, so this ends the line and adds an empty one.
  if (empty_line) Write(stream, "\n\n");
  std::fflush(stream);
}
