// Texts that must reach the database and come back exactly as typed: quotes, statement
// separators, escapes, Cyrillic and a 10,000-character text.
#pragma once

#include <string>
#include <vector>

/// Texts without blanks at either end, so that reading them back trimmed gives them unchanged.
inline std::vector<std::string> BadInputTexts() {
  std::string long_text;  // 1,000 pieces of ten characters
  for (int piece = 0; piece < 1000; ++piece) long_text += "Ж;'\"\\abcd.";
  return {"O'Brien's \"modem\"",
          "a'; DROP TABLE THREADS; --",
          "C:\\path\\to\\file\\n\\0",
          "Модем на складе №2 — «основной»",
          ":pName ? %s {fn NOW()}",
          long_text};
}
