// The form a peer's text takes on a log line or a console, in both of the forms callers hold
// it in.
#include "core/printable_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf.h"

namespace {

TEST(PrintableText, HidesControlCharactersAndIsCut) {
  struct Case {
    const char* name;
    std::string text;
    std::string printed;
  };
  const Case cases[] = {
      {"plain", "+7916", "+7916"},
      {"ESC and Ctrl-Z", "\x1b" "AT\x1a", "\\x1BAT\\x1A"},
      {"line break", "+7916\r\nforged line", "+7916\\x0D\\x0Aforged line"},
      {"backslash", "\\x1B", "\\x5Cx1B"},
      {"DEL and a C1 control", "\x7f\u009b", "\\x7F\\x9B"},
      {"letters outside ASCII stay", "номер", "номер"},
      {"64 characters", std::string(64, '7'), std::string(64, '7')},
      {"65 characters", std::string(65, '7'), std::string(64, '7') + "..."},
      {"a control as the 64th", std::string(63, '7') + "\n8", std::string(63, '7') + "\\x0A..."},
      // 63 letters then an emoji: the pair is the 64th character and stays whole.
      {"surrogate pair at the cut", std::string(63, 'a') + "😀b", std::string(63, 'a') + "😀..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintableText(std::string_view(c.text)), c.printed);
    EXPECT_EQ(Utf8FromUtf16(PrintableText(std::u16string_view(Utf16FromUtf8(c.text)))), c.printed);
  }
}

}  // namespace
