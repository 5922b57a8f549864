/*
 * Checks the string table, which maps numeric ids to UTF-16 strings whether it is built in code or
 * loaded from a satellite file. Find gives a pointer to the string, or nullptr for an unknown id.
 * LoadFile gives nullptr when the file cannot be read, and an empty file yields an empty table.
 */
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/temp_dir.h"

namespace {

TEST(StringTable, BuiltInStrings) {
  const StringTable table{{101, u"GSM телефон"}, {102, u"Агент GSM"}};
  ASSERT_NE(table.Find(101), nullptr);
  EXPECT_EQ(*table.Find(101), u"GSM телефон");
  EXPECT_EQ(*table.Find(102), u"Агент GSM");
  EXPECT_EQ(table.Find(103), nullptr);
}

TEST(StringTable, LoadsSatelliteFileByDecimalNumbers) {
  TempDir dir;
  // Only decimal keys become ids, and \n in the text becomes a line break. The key 6A is not read
  // as hex, so looking up 0x6A, which is 106, finds nothing.
  std::ofstream(dir / "TelvaneModem.ENU", std::ios::binary)
      << "; English strings\r\n"
         "[strings]\r\n"
         "101=GSM Phone\r\n"
         "102=Line one\\nline two\r\n"
         "6A=hex keys are not ids\r\n"
         "broken line\r\n";
  const auto table = StringTable::LoadFile(dir / "TelvaneModem.ENU");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->Find(101), nullptr);
  EXPECT_EQ(*table->Find(101), u"GSM Phone");
  EXPECT_EQ(*table->Find(102), u"Line one\nline two");
  EXPECT_EQ(table->Find(0x6A), nullptr);
}

TEST(StringTable, MissingOrUnreadableFileGivesNoTable) {
  TempDir dir;
  EXPECT_EQ(StringTable::LoadFile(dir / "absent.ENU"), nullptr);
  // A directory cannot be read as a file and gives no table either.
  EXPECT_EQ(StringTable::LoadFile(dir.path()), nullptr);
  std::ofstream(dir / "empty.ENU");
  const auto empty = StringTable::LoadFile(dir / "empty.ENU");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Find(101), nullptr);
}

}  // namespace
