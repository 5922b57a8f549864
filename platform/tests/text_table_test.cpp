/*
 * Checks the text-table parser against inline file contents and the key-number reader against
 * sample keys. Parse gathers each callback entry as a tuple so a whole parse compares with
 * EXPECT_EQ against an expected list in file order.
 */
#include "platform/text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/utf.h"

namespace {

using Entry = std::tuple<std::string, std::string, std::u16string>;

std::vector<Entry> Parse(std::string_view content) {
  std::vector<Entry> entries;
  ParseTextTable(content, [&entries](const TextEntry& e) {
    // The section and key views are copied into strings so each tuple owns its text and compares
    // directly with literals.
    entries.emplace_back(std::string(e.section), std::string(e.key), e.text);
  });
  return entries;
}

// Traces each rule. The byte-order mark is dropped and a key before any header gets an empty
// section. CR before LF is stripped. Indented comments are skipped because the line is trimmed
// before the check. A bracketed name is trimmed. Only the first '=' splits a line. Text after '='
// keeps its blanks. A last line without a line end still counts.
TEST(TextTable, ReadsSectionsKeysAndEscapedTexts) {
  const std::string content =
      "\xEF\xBB\xBF"  // byte-order mark
      "top=before any section\r\n"
      "# comment=not an entry\n"
      "  ; another=comment\n"
      "[ 1049 ]\n"
      "  101 =Порт: COM1\n"
      "102=a=b\\r\\nline\\ttab\\\\end\n"
      "103=\n"
      "\n"
      "[1033]\n"
      "101=  spaced ";  // no final line end
  const std::vector<Entry> expected = {
      {"", "top", u"before any section"},
      {"1049", "101", u"Порт: COM1"},
      {"1049", "102", u"a=b\r\nline\ttab\\end"},
      {"1049", "103", u""},
      {"1033", "101", u"  spaced "},
  };
  EXPECT_EQ(Parse(content), expected);
}

// Each bad line is dropped on its own. "[unclosed" has no ']' and no '=', so it is skipped, and
// "good" still follows.
TEST(TextTable, SkipsMalformedLines) {
  const std::string content =
      "no equals sign\n"
      "=no key\n"
      "bad=unknown \\q escape\n"
      "cut=ends in a backslash\\\n"
      "[unclosed\n"
      "good=kept\n";
  const std::vector<Entry> expected = {{"", "good", u"kept"}};
  EXPECT_EQ(Parse(content), expected);
}

TEST(TextTable, KeyNumbers) {
  EXPECT_EQ(ParseKeyNumber("101", 10), 101u);
  EXPECT_EQ(ParseKeyNumber("C7000014", 16), 0xC7000014u);
  EXPECT_EQ(ParseKeyNumber("c7000014", 16), 0xC7000014u);
  // from_chars reads "0" and stops at 'x', so the whole key is not consumed.
  EXPECT_EQ(ParseKeyNumber("0x5", 16), std::nullopt);
  EXPECT_EQ(ParseKeyNumber("12a", 10), std::nullopt);
  // 16^8 is 2^32, one past the largest 32-bit value.
  EXPECT_EQ(ParseKeyNumber("100000000", 16), std::nullopt);  // over 32 bits
  EXPECT_EQ(ParseKeyNumber("", 10), std::nullopt);
}

}  // namespace
