/*
 * Tests LookupResultText, which turns an HRESULT into display text. It searches message tables:
 * UTF-8 files with [language] sections and HEX=text lines. The search looks at the host's own
 * table first, then only the first library folder that holds TelvaneStrings.msg, and, if switched
 * on, the installation folder named in the registry. When nothing matches, it returns the
 * uppercase hexadecimal code with S_FALSE. The fixture points every search path into a temporary
 * folder, switches the registry step off and sets the thread locale to Russian.
 */
#include "platform/result_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/result_codes.h"
#include "platform/module_path.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every search location lies inside dir_, so only files that a test writes can ever be found.
class ResultTextTest : public ::testing::Test {
 protected:
  ResultTextTest() {
    search_.host_table = dir_ / "host.msg";
    search_.library_dirs = {dir_ / "lib1", dir_ / "lib2"};
    // Off by default so that a registry value cannot supply text; the installation-folder tests
    // switch it on.
    search_.use_install_folder = false;
  }

  /// Writes a message file (UTF-8 text) at `path`, creating its folder.
  static void Write(const fs::path& path, std::string_view content) {
    // lib1 and lib2 do not exist until a test writes into them, so the folder is created first.
    fs::create_directories(path.parent_path());
    // Binary mode writes the bytes as given, with no line-end translation.
    std::ofstream(path, std::ios::binary) << content;
  }

  // Checks the return code and prints the text that came back when the check fails; returns the
  // text either way so tests can compare it.
  std::u16string Lookup(HRESULT code, LCID lang, HRESULT expected_result) const {
    std::u16string text;
    EXPECT_EQ(LookupResultText(code, lang, &text, search_), expected_result)
        << Utf8FromUtf16(text);
    return text;
  }

  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
  // Sets the thread's language, so a lookup with language 0 resolves to Russian unless a test
  // installs another locale.
  ScopedThreadLocale russian_{LANG_RUSSIAN};
  MessageTableSearch search_;
};

TEST_F(ResultTextTest, FindsTheTextInTheRequestedLanguage) {
  Write(dir_ / "lib2/TelvaneStrings.msg",
        "[1049]\nC7000014=Нет ответа\n[1033]\nC7000014=No answer\n");
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_RUSSIAN, S_OK), u"Нет ответа");
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_ENGLISH_US, S_OK), u"No answer");
  // Language 0 means the calling thread's language, which the fixture set to Russian; the nested
  // English locale below changes the answer.
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, 0, S_OK), u"Нет ответа");  // the thread's language first
  ScopedThreadLocale english(LANG_ENGLISH_US);
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, 0, S_OK), u"No answer");
}

// With no tables at all, the text is the code in uppercase hexadecimal without leading zeros.
// SMS_S_UNDECODED gives seven digits, and DeviceErrorCode(500) ends in 1F4, which is 500. A null
// output pointer gives E_POINTER.
TEST_F(ResultTextTest, WithoutAnyTableTheTextIsTheHexadecimalCode) {
  const MessageTableSearch nothing{{}, {}, false};
  const std::pair<HRESULT, std::u16string_view> cases[] = {
      {SMS_E_TIMEOUT, u"C7000014"},
      {SMS_S_UNDECODED, u"7000016"},
      {E_FAIL, u"80004005"},
      {DeviceErrorCode(500), u"C70101F4"},
  };
  for (const auto& [code, hex] : cases) {
    std::u16string text;
    EXPECT_EQ(LookupResultText(code, LANG_RUSSIAN, &text, nothing), S_FALSE);
    EXPECT_EQ(text, hex);
  }
  EXPECT_EQ(LookupResultText(SMS_E_TIMEOUT, LANG_RUSSIAN, nullptr, nothing), E_POINTER);
}

TEST_F(ResultTextTest, WrappedWindowsErrorsUseTheirErrorNumber) {
  Write(dir_ / "lib1/TelvaneStrings.msg",
        "[1049]\n5=Доступ запрещён\n4005=low bits of E_FAIL\n"
        "80070000=whole code\n8007FFFF=whole code too\n");
  // 0x80070005 is found under its error number 5, while 80070000 and 8007FFFF are found under
  // their whole code, since the table has no "0" or "FFFF" entry.
  EXPECT_EQ(Lookup(MakeHResult(0x80070005), LANG_RUSSIAN, S_OK), u"Доступ запрещён");
  EXPECT_EQ(Lookup(MakeHResult(0x80070000), LANG_RUSSIAN, S_OK), u"whole code");
  EXPECT_EQ(Lookup(MakeHResult(0x8007FFFF), LANG_RUSSIAN, S_OK), u"whole code too");
  EXPECT_EQ(Lookup(E_FAIL, LANG_RUSSIAN, S_FALSE), u"80004005");  // not a wrapped error
}

// Requested Russian with the entry only in [1033] falls back to English. No fallback happens when
// English was requested, or when the thread's language is already English.
TEST_F(ResultTextTest, FallsBackToEnglishOnlyWhenNeitherSideAskedForIt) {
  Write(dir_ / "lib1/TelvaneStrings.msg",
        "[1033]\nC7000009=No answer from the device\n"
        "[1049]\nC7000004=Порт занят\n");
  EXPECT_EQ(Lookup(SMS_E_NO_ANSWER, LANG_RUSSIAN, S_OK), u"No answer from the device");
  // English requested: the Russian text is not used instead.
  EXPECT_EQ(Lookup(SMS_E_PORT_ACCESS, LANG_ENGLISH_US, S_FALSE), u"C7000004");
  ScopedThreadLocale english(LANG_ENGLISH_US);
  EXPECT_EQ(Lookup(SMS_E_NO_ANSWER, LANG_RUSSIAN, S_FALSE), u"C7000009");
}

TEST_F(ResultTextTest, HostTableComesFirst) {
  Write(dir_ / "host.msg", "[1049]\nC7000014=от программы\n");
  Write(dir_ / "lib1/TelvaneStrings.msg",
        "[1049]\nC7000014=из библиотеки\nC7000005=только в библиотеке\n");
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_RUSSIAN, S_OK), u"от программы");
  // A code missing from the host table is still looked up in the library table, so the host table
  // only takes precedence entry by entry.
  EXPECT_EQ(Lookup(SMS_E_DEVICE_INIT, LANG_RUSSIAN, S_OK), u"только в библиотеке");
}

TEST_F(ResultTextTest, OnlyTheFirstLibraryFolderHoldingTheFileIsSearched) {
  Write(dir_ / "lib1/TelvaneStrings.msg", "[1049]\nC7000005=первая\n");
  Write(dir_ / "lib2/TelvaneStrings.msg", "[1049]\nC7000005=вторая\nC7000014=вторая\n");
  EXPECT_EQ(Lookup(SMS_E_DEVICE_INIT, LANG_RUSSIAN, S_OK), u"первая");
  // lib1 holds the file, so lib2 is never opened, even for a code that only lib2 has.
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_RUSSIAN, S_FALSE), u"C7000014");
}

TEST_F(ResultTextTest, InstallationFolderFromTheRegistry) {
  const fs::path install = dir_ / "install";
  Write(install / "TelvaneStrings.msg", "[1049]\nC7000014=из папки установки\n");
  // The installation folder is the default value of the product key under LocalMachine.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3", "",
                                install.string()),
            ERROR_SUCCESS);
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_RUSSIAN, S_FALSE), u"C7000014");  // step switched off
  search_.use_install_folder = true;
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_RUSSIAN, S_OK), u"из папки установки");
}

TEST_F(ResultTextTest, OverlongInstallationFolderIsIgnored) {
  fs::path install = dir_.path();
  while (install.string().size() <= 276) install /= std::string(60, 'd');
  Write(install / "TelvaneStrings.msg", "[1049]\nC7000014=слишком длинный путь\n");
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3", "",
                                install.string()),
            ERROR_SUCCESS);
  search_.use_install_folder = true;
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_RUSSIAN, S_FALSE), u"C7000014");
}

// A 259-unit text is accepted. The 258 'b's plus the decoded CR LF make 260 units and count as
// missing, so the lookup continues to lib1 and returns "short". The length is therefore checked
// before the trailing line end is dropped.
TEST_F(ResultTextTest, TextOverTheBufferCountsAsAbsentFromItsTable) {
  const std::string fits(259, 'a');
  const std::string too_long = std::string(258, 'b') + "\\r\\n";  // 260 units with CR LF
  Write(dir_ / "host.msg", "[1049]\nC7000005=" + fits + "\nC7000014=" + too_long + "\n");
  Write(dir_ / "lib1/TelvaneStrings.msg", "[1049]\nC7000014=short\n");
  EXPECT_EQ(Lookup(SMS_E_DEVICE_INIT, LANG_RUSSIAN, S_OK), Utf16FromUtf8(fits));
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_RUSSIAN, S_OK), u"short");
}

// The file's \r\n escapes become real CR LF. Exactly one trailing CR LF pair is removed, so a
// doubled pair keeps one, and a lone LF stays.
TEST_F(ResultTextTest, DropsOneTrailingLineEnd) {
  Write(dir_ / "lib1/TelvaneStrings.msg",
        "[1049]\nC7000005=Ошибка\\r\\n\nC7000006=две\\r\\n\\r\\n\nC7000007=только LF\\n\n");
  EXPECT_EQ(Lookup(SMS_E_DEVICE_INIT, LANG_RUSSIAN, S_OK), u"Ошибка");
  EXPECT_EQ(Lookup(SMS_E_DEVICE_LOGIN, LANG_RUSSIAN, S_OK), u"две\r\n");
  EXPECT_EQ(Lookup(SMS_E_NO_PORT, LANG_RUSSIAN, S_OK), u"только LF\n");
}

// A rewritten file gives the new text on the next lookup, so nothing is served from a stale copy.
TEST_F(ResultTextTest, ChangedFileIsReadAgain) {
  const fs::path file = dir_ / "lib1/TelvaneStrings.msg";
  Write(file, "[1049]\nC7000014=старый\n");
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_RUSSIAN, S_OK), u"старый");
  Write(file, "[1049]\nC7000014=новый текст\n");
  EXPECT_EQ(Lookup(SMS_E_TIMEOUT, LANG_RUSSIAN, S_OK), u"новый текст");
}

TEST(DefaultMessageTableSearch, LibraryPathThenProgramFolderThenInstallFolder) {
  // The empty segment between the two colons is skipped, so only /opt/a and /opt/b become library
  // folders, followed by the program's own folder.
  ScopedEnv path("LD_LIBRARY_PATH", "/opt/a::/opt/b");
  const MessageTableSearch search = DefaultMessageTableSearch();
  const fs::path program = ProgramPath();
  // The host table is the program path with ".msg" appended.
  EXPECT_EQ(search.host_table, fs::path(program.string() + ".msg"));
  ASSERT_EQ(search.library_dirs.size(), 4u);
  EXPECT_EQ(search.library_dirs[0], "/opt/a");
  EXPECT_EQ(search.library_dirs[1], "/opt/b");
  EXPECT_EQ(search.library_dirs[2], program.parent_path());
  EXPECT_TRUE(search.use_install_folder);
}

}  // namespace
