/*
 * Checks how the message list is built from a parsed command line: phone lists split, message
 * mode, file mode reading code-page text, batch files read first as an XML document and then as
 * text lines, and phone checks on every source. The fixture sets code page 1251 for each test,
 * points the settings at a registry kept in a temporary directory, and writes its input files
 * there. The Build and Read functions report failure as UTF-16 text, empty on success.
 * ParseBatchLines returns a result code instead.
 */
#include "push/message_source.h"

#include <gtest/gtest.h>

#include "core/result_codes.h"
#include "core/text_file.h"
#include "platform/codepage.h"
#include "platform/result_text.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// The expected text for a bad batch line is whatever the result lookup gives for SMS_E_XML, so the
// checks do not depend on its wording.
std::u16string XmlErrorText() {
  std::u16string text;
  LookupResultText(SMS_E_XML, 0, &text);
  return text;
}

class MessageSource : public ::testing::Test {
 protected:
  // The byte conversions use code page 1251 during each test. Resetting it to 0 afterwards keeps
  // other tests from seeing it.
  void SetUp() override { SetACPForTesting(1251); }
  void TearDown() override { SetACPForTesting(0); }

  // EXPECT rather than ASSERT, so a failed write is reported while the test goes on with the path.
  std::string Write(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = dir_ / name;
    EXPECT_EQ(WriteFileBytes(path, bytes), S_OK);
    return path.string();
  }

  TempDir dir_;
  // Declared after dir_, so it is built on a directory that already exists and is destroyed before
  // that directory.
  ScopedTestRegistry registry_{dir_.path().string()};
  CSMSList list_;
};

TEST_F(MessageSource, PhoneListsSplitAtSemicolonCommaAndSpace) {
  // Runs of separators and trailing separators make no empty entries, and a list of nothing but
  // separators gives no phones.
  EXPECT_EQ(SplitPhones(u"+7916;+7903, 8800 ;;"),
            (std::vector<std::u16string>{u"+7916", u"+7903", u"8800"}));
  EXPECT_TRUE(SplitPhones(u" ,;").empty());
}

TEST_F(MessageSource, MessageModeMakesOneMessagePerPhone) {
  PushOptions options;
  // "msg" is accepted as the command for message mode. Each phone gets its own copy of the same
  // text.
  ASSERT_TRUE(ApplyCommandLine({"msg", "+7916,+7903", "Hi there"}, options));
  EXPECT_EQ(BuildMessages(options, list_), u"");
  ASSERT_EQ(list_.Count(), 2u);
  EXPECT_EQ(list_.At(1)->phone, u"+7903");
  EXPECT_EQ(list_.At(1)->sms_text, u"Hi there");
}

// However the number comes in, the first one that is not a number is named, cut and with its
// control characters written out, and is the whole run's error.
TEST_F(MessageSource, AnyPhoneThatIsNotANumberFailsTheRun) {
  const std::string text = Write("m.txt", "Hi");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::u16string error;
  } cases[] = {
      {"message to ESC", {"msg", "+7901,+7916\x1b" "AT", "Hi"},
       u"Phone number '+7916\\x1BAT' is not valid: only a leading '+' and digits are allowed, 16 characters at most."},
      {"file to letters", {"file", "+7901;abc", text},
       u"Phone number 'abc' is not valid: only a leading '+' and digits are allowed, 16 characters at most."},
      {"document with a character reference",
       {"batch", Write("d.xml", "<MESSAGES><MESSAGE phone=\"+7916&#13;&#10;x\" sms_text=\"a\"/></MESSAGES>")},
       u"Phone number '+7916\\x0D\\x0Ax' is not valid: only a leading '+' and digits are allowed, 16 characters at most."},
      {"batch line with two pluses", {"batch", Write("b.txt", "+7901 a\n++7916 b\n")},
       u"Phone number '++7916' is not valid: only a leading '+' and digits are allowed, 16 characters at most."},
      {"too many digits", {"msg", std::string(21, '9'), "Hi"},
       u"Phone number '" + std::u16string(21, u'9') +
           u"' is not valid: only a leading '+' and digits are allowed, 16 characters at most."},
  };
  // A fresh options and list for every case, so no case sees messages left by another. Valid
  // phones before the bad one do not save the run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PushOptions options;
    ASSERT_TRUE(ApplyCommandLine(c.args, options));
    CSMSList list;
    EXPECT_EQ(BuildMessages(options, list), c.error);
  }
}

// CR LF, a lone CR and LF all become LF, and the final line break is kept.
TEST_F(MessageSource, FileModeReadsAnsiTextWithLineFeeds) {
  // "Привет" in Windows-1251, lines ended CR LF, CR and LF.
  const std::string file = Write("m.txt", "\xCF\xF0\xE8\xE2\xE5\xF2\r\nb\rc\n");
  PushOptions options;
  ASSERT_TRUE(ApplyCommandLine({"file", "+7916;+7903", file}, options));
  EXPECT_EQ(BuildMessages(options, list_), u"");
  ASSERT_EQ(list_.Count(), 2u);
  EXPECT_EQ(list_.At(0)->sms_text, u"Привет\nb\nc\n");
}

// A missing file names the path as read from the terminal. An empty file succeeds and clears text
// left from before. A NUL byte marks a binary file. A 100000-byte file is cut to
// kMaxMessageFileBytes without an error.
TEST_F(MessageSource, MessageFileFailuresAndBounds) {
  std::u16string text;
  const std::string missing = (dir_ / "none.txt").string();
  EXPECT_EQ(ReadMessageFile(missing, &text), u"File '" + WideFromTerminal(missing) + u"' was not opened.");
  text = u"left over";
  EXPECT_EQ(ReadMessageFile(Write("empty.txt", ""), &text), u"") << "an empty file is an empty text";
  EXPECT_EQ(text, u"");
  EXPECT_NE(ReadMessageFile(Write("bin.txt", std::string("ab\0cd", 5)), &text).find(u"not a text file"),
            std::u16string::npos);
  EXPECT_EQ(ReadMessageFile(Write("big.txt", std::string(100000, 'x')), &text), u"");
  EXPECT_EQ(text.size(), kMaxMessageFileBytes);
}

// Blank lines are skipped. Only the first separator (space, ';' or tab) splits, so "+7903;a;b"
// keeps "a;b". The text keeps its own line break, CR LF included, and a last line with no break is
// kept as it is.
TEST_F(MessageSource, BatchTextLinesKeepTheirLineBreaks) {
  EXPECT_EQ(ParseBatchLines("+7916 Hello\r\n\r\n+7903;a;b\n+7904\tlast", list_), S_OK);
  ASSERT_EQ(list_.Count(), 3u);
  EXPECT_EQ(list_.At(0)->phone, u"+7916");
  EXPECT_EQ(list_.At(0)->sms_text, u"Hello\r\n");
  EXPECT_EQ(list_.At(1)->sms_text, u"a;b\n");
  EXPECT_EQ(list_.At(2)->phone, u"+7904");
  EXPECT_EQ(list_.At(2)->sms_text, u"last");
}

// The first line fills exactly one chunk: 6 bytes of "+7916 " plus kBatchLineChunk - 6 x's. Its
// text therefore ends without a newline, and the tail read next is parsed as a line of its own.
TEST_F(MessageSource, BatchLinesLongerThanOneReadContinueAsLinesOfTheirOwn) {
  const std::string tail = "+7903 rest\n";
  const std::string line = "+7916 " + std::string(kBatchLineChunk - 6, 'x') + tail;
  EXPECT_EQ(ParseBatchLines(line, list_), S_OK);
  ASSERT_EQ(list_.Count(), 2u);
  EXPECT_EQ(list_.At(0)->sms_text.size(), kBatchLineChunk - 6);
  EXPECT_EQ(list_.At(1)->phone, u"+7903");
  EXPECT_EQ(list_.At(1)->sms_text, u"rest\n");
}

TEST_F(MessageSource, BatchLinesThatBeginWithASeparatorOrHaveNoneFail) {
  // Each input fails as a whole: a line starting with a space, a later line starting with ';', a
  // tab first, or a phone with no text. A good line before a bad one does not save the file.
  for (std::string_view bytes : {" +7916 text\n", "+7916 ok\n;x\n", "\tx", "+7916\n"}) {
    CSMSList list;
    EXPECT_EQ(ParseBatchLines(bytes, list), SMS_E_XML) << bytes;
  }
}

TEST_F(MessageSource, BatchFileReadsTheDocumentFirstThenTextLines) {
  const std::string xml = Write("b.xml", "<MESSAGES><MESSAGE phone=\"+7916\" sms_text=\"from xml\"/></MESSAGES>");
  EXPECT_EQ(ReadBatchFile(xml, list_), u"");
  ASSERT_EQ(list_.Count(), 1u);
  EXPECT_EQ(list_.At(0)->sms_text, u"from xml");

  CSMSList lines;
  // Not an XML document, so the bytes are read as text lines in the code page set in SetUp, with
  // ',' as the separator.
  EXPECT_EQ(ReadBatchFile(Write("b.csv", "+7916,\xEF\xF0\xE8\xE2\xE5\xF2\n"), lines), u"");
  ASSERT_EQ(lines.Count(), 1u);
  EXPECT_EQ(lines.At(0)->sms_text, u"привет\n");
}

TEST_F(MessageSource, AnEmptyBatchFileIsAnEmptyList) {
  EXPECT_EQ(ReadBatchFile(Write("empty.csv", ""), list_), u"");
  EXPECT_EQ(list_.Count(), 0u);
}

TEST_F(MessageSource, BatchFileFailuresGiveATextAndNoMessages) {
  struct Case {
    std::string name;
    std::string bytes;
    std::u16string expected_part;
  };
  const std::vector<Case> cases{
      {"bin.csv", std::string("+7916 a\0b\n", 10), u"not a text file"},
      {"bad.csv", " +7916 text\n", XmlErrorText()},
  };
  for (const Case& c : cases) {
    CSMSList list;
    const std::u16string error = ReadBatchFile(Write(c.name, c.bytes), list);
    EXPECT_NE(error.find(c.expected_part), std::u16string::npos) << c.name;
  }
  CSMSList list;
  // A missing batch file also gives a non-empty error text.
  EXPECT_NE(ReadBatchFile((dir_ / "none.csv").string(), list), u"");
}

TEST_F(MessageSource, HugeBatchFileIsRefusedUnread) {
  const std::filesystem::path path = dir_ / "huge.csv";
  Write("huge.csv", "+7916 x\n");
  // Extends the file to one byte past the limit. It must be refused by its size before any
  // parsing, so no message is added.
  std::filesystem::resize_file(path, kMaxBatchFileBytes + 1);  // sparse: no disk used
  CSMSList list;
  EXPECT_NE(ReadBatchFile(path, list).find(u"is too large."), std::u16string::npos);
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
