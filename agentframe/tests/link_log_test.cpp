// The diagnostics log: line prefixes, result-code suffixes, message limits and raw dumps.
#include "agentframe/link_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "agentframe/sms_tcp_link.h"
#include "core/result_codes.h"
#include "platform/codepage.h"
#include "platform/result_text.h"
#include "platform/thread_locale.h"
#include "testsupport/file_text.h"
#include "testsupport/scoped_umask.h"
#include "testsupport/temp_dir.h"

namespace {

TEST(LinkLog, TimestampPrefix) {
  const SYSTEMTIME time{2008, 1, 2, 15, 12, 30, 5, 999};
  EXPECT_EQ(FormatLogTimestamp(412, time), "000412 15.01.2008 12:30:05 ");
  // Thread ids reach 4194304: cut to six digits, two threads would share a number.
  EXPECT_EQ(FormatLogTimestamp(4194303, SYSTEMTIME{2024, 12, 0, 1, 0, 0, 0, 0}),
            "4194303 01.12.2024 00:00:00 ");
  // The thread number in the prefix is the kernel thread id from gettid.
  EXPECT_EQ(LogThreadNumber(), static_cast<unsigned>(::gettid()));
}

// Only failure codes get a " - XXXXXXXX text" suffix. Success codes and the special value -1 add
// nothing.
TEST(LinkLog, OnlyFailuresOtherThanMinusOneCarryTheirCode) {
  // The English locale pins the result texts, so the expected strings can be compared exactly.
  const ScopedThreadLocale english(LANG_ENGLISH_US);
  struct Case {
    HRESULT code;
    const char* suffix;
  };
  // The code is printed as eight upper-case hex digits. For example, SMS_E_TIMEOUT appears as
  // C7000014. A device error has no text of its own, so its number is repeated in place of the
  // text.
  const Case cases[] = {
      {S_OK, ""},
      {S_FALSE, ""},
      {-1, ""},
      {SMS_E_TIMEOUT, " - C7000014 The device did not answer in time."},
      {MakeHResult(0x8007274D), " - 8007274D The connection was refused."},
      {DeviceErrorCode(5), " - C7010005 C7010005"},  // device errors have no text but their number
  };
  // On a mismatch, the failing code is printed in hex.
  for (const Case& c : cases) EXPECT_EQ(FormatResultSuffix(c.code), c.suffix) << std::hex << c.code;
}

// One file, one encoding: the device bytes beside these texts are in the ANSI code page.
TEST(LinkLog, ResultTextsAreWrittenInTheAnsiCodePage) {
  // Russian is chosen because its texts are not ASCII, so a UTF-8 or UTF-16 write would show up as
  // a length mismatch.
  const ScopedThreadLocale russian(LANG_RUSSIAN);
  std::u16string text;
  ASSERT_EQ(LookupResultText(SMS_E_TIMEOUT, 0, &text), S_OK);
  // This guards the premise: if the lookup fell back to English, the byte-length check below would
  // prove nothing.
  ASSERT_NE(text.find(u'\u0430'), std::u16string::npos) << "the Russian text has no Cyrillic 'а'";
  const std::string suffix = FormatResultSuffix(SMS_E_TIMEOUT);
  const std::string head = " - C7000014 ";
  ASSERT_EQ(suffix.substr(0, head.size()), head);
  EXPECT_EQ(suffix.size() - head.size(), text.size()) << "not one byte per character";
  // Decoding the tail with code page 1251 must give back exactly the looked-up text.
  EXPECT_EQ(MultiByteToWide(1251, suffix.substr(head.size())), text);
}

// Each test gets a fresh temporary directory and a link whose only use is its log file.
class LinkLogFile : public ::testing::Test {
 protected:
  TempDir dir_;
  std::filesystem::path file_ = dir_ / "agent.log";
  CSMSTcpLink link_{"127.0.0.1", 1};  // never opened: only its log is used
};

TEST_F(LinkLogFile, LinesAndDumpsEachStartWithALineBreak) {
  link_.SetLogPath(file_);
  link_.Log(S_OK, false, "recv min=%u recv=%u", 6u, 10u);
  link_.LogRaw("AT\r\0OK", 6);
  link_.Log(-1, false, "%s", "plain");
  // The length 32 is passed explicitly because the raw dump holds a NUL that would end a C string:
  // 1+18+1+6+1+5 bytes. The -1 line gets no suffix.
  EXPECT_EQ(ReadFileText(file_), std::string("\nrecv min=6 recv=10\nAT\r\0OK\nplain", 32));
}

TEST_F(LinkLogFile, MessagesAreCutAt1024CharactersBeforeTheCode) {
  const ScopedThreadLocale english(LANG_ENGLISH_US);
  link_.SetLogPath(file_);
  const std::string longer(2000, 'z');
  link_.Log(SMS_E_TIMEOUT, false, "%s", longer.c_str());
  // The message is cut to 1024 characters first and the result suffix is added after, so the code
  // and its text always survive truncation.
  EXPECT_EQ(ReadFileText(file_),
            "\n" + std::string(1024, 'z') + " - C7000014 The device did not answer in time.");
}

// Three states write nothing: no path set, a path whose folder does not exist, and an empty path.
TEST_F(LinkLogFile, NothingIsWrittenWithoutAUsablePath) {
  link_.Log(SMS_E_TIMEOUT, true, "recv timeout");  // logging is off
  link_.LogRaw("x", 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  link_.SetLogPath(dir_ / "missing" / "agent.log");  // a folder that is not there
  link_.Log(S_OK, true, "recv timeout");
  // Logging never creates the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
  link_.SetLogPath({});
  link_.Log(S_OK, true, "recv timeout");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(LinkLogFile, ANewLogIsReadableByOwnerAndGroupOnly) {
  // With umask 0, the file mode shows exactly the permissions the log asks for when it creates the
  // file.
  const ScopedUmask mask(0);
  link_.SetLogPath(file_);
  link_.Log(S_OK, false, "opened");
  struct stat status {};
  ASSERT_EQ(::stat(file_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(LinkLogFile, ASymbolicLinkAtTheLogNameIsNotFollowed) {
  struct Case {
    const char* what;
    bool target_exists;
  };
  // The link is tried against both an existing target and a missing one. Neither case may create,
  // write or replace the target.
  for (const Case& c : {Case{"link to a file", true}, Case{"link to a missing file", false}}) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path target = dir_ / "target";
    // Leftovers from the previous iteration are removed so that each case starts with only the
    // link.
    std::filesystem::remove(target);
    std::filesystem::remove(file_);
    if (c.target_exists) WriteFileText(target, "kept");
    std::filesystem::create_symlink(target, file_);
    link_.SetLogPath(file_);
    link_.Log(S_OK, false, "through the link");
    link_.LogRaw("AT", 2);
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_EQ(std::filesystem::exists(target), c.target_exists);
    if (c.target_exists) {
      EXPECT_EQ(ReadFileText(target), "kept");
    }
  }
  // Once the link is gone the log is written again.
  std::filesystem::remove(file_);
  link_.Log(S_OK, false, "after");
  // The file holds only "after", because nothing went through the link earlier.
  EXPECT_EQ(ReadFileText(file_), "\nafter");
}

}  // namespace
