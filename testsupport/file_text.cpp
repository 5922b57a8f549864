/*
 * Reads a whole file into a string, or replaces one, in binary mode so bytes pass unchanged.
 */
#include "testsupport/file_text.h"

#include <fstream>
#include <sstream>

std::string ReadFileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // Copying the buffer takes every byte; a file that failed to open leaves the text empty.
  text << in.rdbuf();
  return text.str();
}

void WriteFileText(const std::filesystem::path& file, std::string_view text) {
  // The temporary stream closes at the end of this statement, so the bytes are flushed before
  // returning.
  std::ofstream(file, std::ios::binary) << text;
}
