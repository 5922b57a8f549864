/*
 * Exercises the file-backed registry. Each hive is a text file in the export style, and reads
 * parse that file as it stands on disk. Keys and value names match without regard to case but keep
 * their first spelling. The fixture points the hives at a fresh folder for each test, and Edit
 * groups several reads and writes into one change that is saved whole or not at all. Later tests
 * cover hives that cannot be written, how the hive file is found from the environment, and two
 * processes writing at once.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>


#include "testsupport/file_text.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using registry::HiveEdit;

// Key path shared by most tests; the doubled backslashes are only C++ escapes for single
// separators.
constexpr std::string_view kProduct = "Software\\ZERODOR\\TELVANE.3";

// MachineFile and UserFile name the files in the test folder that the tests read back to check
// what was saved.
class RegistryTest : public ::testing::Test {
 protected:
  std::filesystem::path MachineFile() const { return dir_ / "machine.reg"; }
  std::filesystem::path UserFile() const { return dir_ / "user.reg"; }

  // dir_ is declared before hives_, so the folder exists when hives_ is built from its path, and
  // it is destroyed after hives_ on teardown.
  TempDir dir_;
  ScopedTestRegistry hives_{dir_.path().string()};
};

TEST_F(RegistryTest, CreateKeyMakesEveryLevelAndDeleteTreeTakesOnlyItsOwn) {
  ASSERT_EQ(registry::CreateKey(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3\\Ports"), ERROR_SUCCESS);
  // ZERODOR2 starts with the same text as ZERODOR, so the delete below must cut on whole key
  // names, not on a text prefix.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, "Software\\ZERODOR2", "Kept", "yes"), ERROR_SUCCESS);
  ASSERT_EQ(registry::SetDword(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3", "Level", 3), ERROR_SUCCESS);
  // Software and Software\ZERODOR were never created directly; CreateKey made them as parents.
  for (const char* key : {"Software", "Software\\ZERODOR", "Software\\ZERODOR\\TELVANE.3\\Ports"})
    EXPECT_TRUE(registry::KeyExists(Hive::LocalMachine, key)) << key;

  // The lower-case path still finds the key, and the whole subtree goes with it, including
  // TELVANE.3 and its Level value, while the parent Software stays.
  ASSERT_EQ(registry::DeleteTree(Hive::LocalMachine, "software\\zerodor"), ERROR_SUCCESS);
  EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, "Software\\ZERODOR"));
  EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3\\Ports"));
  EXPECT_TRUE(registry::KeyExists(Hive::LocalMachine, "Software"));
  std::string kept;
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, "Software\\ZERODOR2", "Kept", &kept), ERROR_SUCCESS);
  // Nothing of the deleted subtree is left in the saved file.
  EXPECT_EQ(ReadFileText(MachineFile()).find("TELVANE.3"), std::string::npos);

  // A second delete finds nothing, and an empty path, which names the hive root itself, is
  // refused.
  EXPECT_EQ(registry::DeleteTree(Hive::LocalMachine, "Software\\ZERODOR"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry::DeleteTree(Hive::LocalMachine, ""), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, EnumSubkeysListsDirectChildrenAsSpelled) {
  // Three spellings of Agents create one key with the children {B1}, Second and third; Agents2 is
  // a sibling, not a child.
  for (const char* key : {"Agents\\{B1}", "agents\\Second\\Deeper", "AGENTS\\third", "Agents2\\Other"})
    ASSERT_EQ(registry::CreateKey(Hive::CurrentUser, key), ERROR_SUCCESS) << key;
  // The stale entry shows that EnumSubkeys replaces the vector's contents instead of appending to
  // them.
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(registry::EnumSubkeys(Hive::CurrentUser, "agents", &names), ERROR_SUCCESS);
  // Only direct children are listed, so Deeper is absent, and each child keeps the spelling it had
  // when it was first created.
  EXPECT_EQ(names, (std::vector<std::string>{"Second", "third", "{B1}"}));

  // An empty path lists the hive's top level, where Agents keeps the spelling given by the first
  // CreateKey.
  ASSERT_EQ(registry::EnumSubkeys(Hive::CurrentUser, "", &names), ERROR_SUCCESS);
  EXPECT_EQ(names, (std::vector<std::string>{"Agents", "Agents2"}));
  // A key without children gives success and an empty list; only a missing key is an error.
  EXPECT_EQ(registry::EnumSubkeys(Hive::CurrentUser, "Agents\\{B1}", &names), ERROR_SUCCESS);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(registry::EnumSubkeys(Hive::CurrentUser, "Missing", &names), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, LookupsIgnoreCaseAndKeepTheFirstSpelling) {
  // Software\ZERODOR already exists, so the next call's SOFTWARE and zerodor match it, and only
  // the new level takes its spelling, Telvane.3, from that call.
  ASSERT_EQ(registry::CreateKey(Hive::LocalMachine, "Software\\ZERODOR"), ERROR_SUCCESS);
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, "SOFTWARE\\zerodor\\Telvane.3", "LogLevel", "2"), ERROR_SUCCESS);
  // Same key and same value name in other cases: the data becomes 3, but the spellings Telvane.3
  // and LogLevel stay.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, "software\\ZERODOR\\TELVANE.3", "LOGLEVEL", "3"), ERROR_SUCCESS);

  std::string value;
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, "software\\zerodor\\telvane.3", "loglevel", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, "3");
  const std::string text = ReadFileText(MachineFile());
  // The section header and the value line appear exactly as saved, with the first spellings.
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\ZERODOR\\Telvane.3]\n\"LogLevel\"=\"3\"\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("LOGLEVEL"), std::string::npos) << "one value, first spelling";
}

TEST_F(RegistryTest, WritesTheExportStyleFile) {
  // An empty value name is the key's default value, written in the file as @.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kProduct, "", "/opt/telvane"), ERROR_SUCCESS);
  // 30 is 0x1e, written as eight lower-case hex digits: dword:0000001e.
  ASSERT_EQ(registry::SetDword(Hive::LocalMachine, kProduct, "Count", 30), ERROR_SUCCESS);
  // Quotes and backslashes in both the name and the data are escaped with a backslash in the file.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kProduct, "Say \"hi\"", "C:\\dir\\"), ERROR_SUCCESS);
  // A key with no values is still saved as a header of its own.
  ASSERT_EQ(registry::CreateKey(Hive::LocalMachine, "Software\\Empty"), ERROR_SUCCESS);
  const std::string text = ReadFileText(MachineFile());
  // The first line is a ';' comment and only its first character is checked; everything after it
  // is compared whole.
  const std::string body = text.substr(text.find('\n') + 1);
  EXPECT_TRUE(text.starts_with(";")) << text;
  // Sections follow sorted path order, each after a blank line, and parent keys without values get
  // headers too.
  EXPECT_EQ(body,
            "\n[HKEY_LOCAL_MACHINE\\Software]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Empty]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\ZERODOR]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\ZERODOR\\TELVANE.3]\n"
            "@=\"/opt/telvane\"\n"
            "\"Count\"=dword:0000001e\n"
            "\"Say \\\"hi\\\"\"=\"C:\\\\dir\\\\\"\n");
}

TEST_F(RegistryTest, TextsAndNumbersSurviveTheFile) {
  // Each pair is written and then read back from the saved file; the names and data hold quotes,
  // backslashes, line breaks, Cyrillic text and text that looks like file syntax.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"quotes", "say \"yes\" \"\""},
      {"backslashes", "C:\\Program Files\\\\x\\"},
      {"line breaks", "one\ntwo\r\nthree\r"},
      {"Cyrillic", "Привет, мир"},
      {"empty", ""},
      {"looks like a number", "dword:0000001e"},
      {"markup", "[HKEY_LOCAL_MACHINE\\Evil]\n\"x\"=\"y\""},
      {"name with \"quotes\" and \\ and\nbreak", "v"},
      {"Ключ", "значение"},
  };
  for (const auto& [name, text] : cases) ASSERT_EQ(registry::SetString(Hive::CurrentUser, "Texts", name, text), ERROR_SUCCESS);
  // Both ends of the 32-bit range must survive the file.
  ASSERT_EQ(registry::SetDword(Hive::CurrentUser, "Texts", "max", 0xFFFFFFFFu), ERROR_SUCCESS);
  ASSERT_EQ(registry::SetDword(Hive::CurrentUser, "Texts", "zero", 0), ERROR_SUCCESS);

  for (const auto& [name, text] : cases) {
    std::string read;
    EXPECT_EQ(registry::GetString(Hive::CurrentUser, "Texts", name, &read), ERROR_SUCCESS) << name;
    EXPECT_EQ(read, text) << name;
  }
  std::uint32_t number = 1;
  EXPECT_EQ(registry::GetDword(Hive::CurrentUser, "Texts", "max", &number), ERROR_SUCCESS);
  EXPECT_EQ(number, 0xFFFFFFFFu);
  EXPECT_EQ(registry::GetDword(Hive::CurrentUser, "Texts", "zero", &number), ERROR_SUCCESS);
  EXPECT_EQ(number, 0u);
  // The markup data stayed inside its value, so no Evil key appeared when the file was parsed
  // again.
  EXPECT_FALSE(registry::KeyExists(Hive::CurrentUser, "Evil"));
  // A key name is one line of the file: a line break in it is refused.
  EXPECT_EQ(registry::CreateKey(Hive::CurrentUser, "Texts\\two\nlines"), ERROR_INVALID_PARAMETER);
  // The refused CreateKey left the existing Texts section in the file.
  EXPECT_NE(ReadFileText(UserFile()).find("[HKEY_CURRENT_USER\\Texts]"), std::string::npos);
}

TEST_F(RegistryTest, MissingKeysMissingValuesAndWrongTypesAreTold) {
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kProduct, "Text", "abc"), ERROR_SUCCESS);
  ASSERT_EQ(registry::SetDword(Hive::LocalMachine, kProduct, "Number", 7), ERROR_SUCCESS);
  std::string text;
  std::uint32_t number = 0;
  // Reading a number from a string value, or a string from a number, is a type error rather than a
  // miss.
  EXPECT_EQ(registry::GetDword(Hive::LocalMachine, kProduct, "Text", &number), ERROR_INVALID_DATA);
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, kProduct, "Number", &text), ERROR_INVALID_DATA);
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, kProduct, "Absent", &text), ERROR_FILE_NOT_FOUND);
  // No default value was set, so the empty name is a miss as well.
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, kProduct, "", &text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, "Software\\Absent", "Text", &text), ERROR_FILE_NOT_FOUND);
  // The same path in the user hive is a different key.
  EXPECT_EQ(registry::GetString(Hive::CurrentUser, kProduct, "Text", &text), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(registry::KeyExists(Hive::LocalMachine, kProduct));
  EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, "Software\\Absent"));

  // DeleteValue matches the value name without regard to case.
  EXPECT_EQ(registry::DeleteValue(Hive::LocalMachine, kProduct, "text"), ERROR_SUCCESS);
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, kProduct, "Text", &text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry::DeleteValue(Hive::LocalMachine, kProduct, "Text"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry::DeleteValue(Hive::LocalMachine, "Software\\Absent", "Text"), ERROR_FILE_NOT_FOUND);
  // Deleting Text left the key's other value in place.
  EXPECT_EQ(registry::GetDword(Hive::LocalMachine, kProduct, "Number", &number), ERROR_SUCCESS);
  EXPECT_EQ(number, 7u);
}

TEST_F(RegistryTest, HandEditedFileKeepsWhatParses) {
  // The file mixes CRLF and LF endings, a ';' comment, well-formed lines and bad lines, and each
  // bad line must be skipped on its own without losing the rest.
  WriteFileText(MachineFile(),
            "; edited by hand\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\ZERODOR\\TELVANE.3]\r\n"
            "\"Good\"=\"one\"\r\n"
            "this line is rubbish\r\n"
            "\"Unterminated\"=\"abc\r\n"
            "\"BadEscape\"=\"a\\qb\"\r\n"
            "\"TooLong\"=dword:123456789\r\n"
            "\"NotHex\"=dword:12g4\r\n"
            "\"Trailing\"=\"x\" junk\r\n"
            "=\"no name\"\r\n"
            "  \"Spaced\"=dword:1E  \r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Broken\r\n"
            "\"Orphan\"=\"lost\"\r\n"
            "[HKEY_NOWHERE\\Software\\X]\r\n"
            "\"Stray\"=\"lost\"\r\n"
            "[hkey_classes_root\\.sms]\n"
            "@=\"SMS file\"\n"
            "[HKEY_LOCAL_MACHINE\\Software\\ZERODOR\\TELVANE.3]\n"
            "\"Later\"=\"two\"\n");
  std::string text;
  std::uint32_t number = 0;
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, kProduct, "Good", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "one");
  // The same section header appears twice, and the values under both copies end up in the one key.
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, kProduct, "Later", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "two");
  // Spaces around the line and upper-case hex are accepted: 1E gives 30.
  EXPECT_EQ(registry::GetDword(Hive::LocalMachine, kProduct, "Spaced", &number), ERROR_SUCCESS);
  EXPECT_EQ(number, 30u);
  // The lower-case root name is still recognised, and its section lands under Software\Classes in
  // the machine hive.
  EXPECT_EQ(registry::GetString(Hive::ClassesRoot, ".sms", "", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "SMS file");
  // Each name comes from a line that must not parse: an unterminated string, the unknown escape
  // \q, nine hex digits, the non-hex g, text after the closing quote, an empty name, and values
  // under a header with no closing bracket or with an unknown root.
  for (const char* name : {"Unterminated", "BadEscape", "TooLong", "NotHex", "Trailing", "Orphan", "Stray", ""})
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, kProduct, name, &text), ERROR_FILE_NOT_FOUND) << name;
  std::vector<std::string> names;
  ASSERT_EQ(registry::EnumSubkeys(Hive::LocalMachine, "Software", &names), ERROR_SUCCESS);
  // Broken gives no key because its header lacks the closing bracket; Classes comes from the
  // classes-root section.
  EXPECT_EQ(names, (std::vector<std::string>{"Classes", "ZERODOR"}));

  // The next write keeps what parsed and drops the rubbish.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kProduct, "New", "three"), ERROR_SUCCESS);
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, kProduct, "Good", &text), ERROR_SUCCESS);
  EXPECT_EQ(ReadFileText(MachineFile()).find("rubbish"), std::string::npos);
}

TEST_F(RegistryTest, ClassesRootIsTheMachineSoftwareClasses) {
  const std::string server = "CLSID\\{273BC264-B484-40FA-818E-D7EEDCFDB9EF}\\InprocServer32";
  // Writing under ClassesRoot stores the value in the machine hive.
  ASSERT_EQ(registry::SetString(Hive::ClassesRoot, server, "", "/usr/lib/telvane/TelvaneModem.so"), ERROR_SUCCESS);
  std::string path;
  // The same value reads back under LocalMachine at Software\Classes followed by the path.
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, "Software\\Classes\\" + server, "", &path), ERROR_SUCCESS);
  EXPECT_EQ(path, "/usr/lib/telvane/TelvaneModem.so");
  EXPECT_NE(ReadFileText(MachineFile()).find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\" + server + "]"), std::string::npos);
  // Only the machine file is written; the user hive file is never created.
  EXPECT_FALSE(std::filesystem::exists(UserFile()));

  std::vector<std::string> names;
  ASSERT_EQ(registry::EnumSubkeys(Hive::ClassesRoot, "", &names), ERROR_SUCCESS);
  EXPECT_EQ(names, std::vector<std::string>{"CLSID"});
  // ClassesRoot's root is an ordinary machine key, yet an empty path is still refused as a root.
  EXPECT_EQ(registry::DeleteTree(Hive::ClassesRoot, ""), ERROR_INVALID_PARAMETER);
  // Deleting CLSID leaves Software\Classes in place.
  EXPECT_EQ(registry::DeleteTree(Hive::ClassesRoot, "CLSID"), ERROR_SUCCESS);
  EXPECT_TRUE(registry::KeyExists(Hive::LocalMachine, "Software\\Classes"));
  EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, "Software\\Classes\\CLSID"));
}

TEST_F(RegistryTest, EditWritesAllChangesOrNone) {
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kProduct, "Before", "1"), ERROR_SUCCESS);
  const std::string before = ReadFileText(MachineFile());
  // Only the callback's return value decides the outcome. The results of the first two calls are
  // ignored, and the final DeleteValue fails, so nothing is saved, neither the new value nor the
  // whole-tree delete.
  const DWORD failed = registry::Edit(Hive::LocalMachine, [](HiveEdit& hive) {
    hive.SetString(kProduct, "Half", "done");
    hive.DeleteTree("Software");
    return hive.DeleteValue(kProduct, "Absent");
  });
  EXPECT_EQ(failed, ERROR_FILE_NOT_FOUND);
  // The file is byte for byte what it was before the edit.
  EXPECT_EQ(ReadFileText(MachineFile()), before);

  // Inside one edit, a read sees the edit's own unsaved writes and matches the path in any case.
  const DWORD done = registry::Edit(Hive::ClassesRoot, [](HiveEdit& hive) {
    hive.SetString("SMSAgent.GSMPhone.1", "", "GSM phone");
    hive.SetString("SMSAgent.GSMPhone.1\\CLSID", "", "{273BC264-B484-40FA-818E-D7EEDCFDB9EF}");
    std::string read;
    return hive.GetString("smsagent.gsmphone.1\\clsid", "", &read);
  });
  EXPECT_EQ(done, ERROR_SUCCESS);
  std::string text;
  EXPECT_EQ(registry::GetString(Hive::ClassesRoot, "SMSAgent.GSMPhone.1", "", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "GSM phone");
  // An edit of ClassesRoot rewrites the machine file but keeps the values that were already there.
  EXPECT_EQ(registry::GetString(Hive::LocalMachine, kProduct, "Before", &text), ERROR_SUCCESS);
}

// One way to make the machine hive unwritable, with a label for the failure trace.
struct UnwritableCase {
  const char* what;
  // Prepares `dir` so that writing `dir/<returned>` fails; returns the hive's relative path.
  std::filesystem::path (*prepare)(const std::filesystem::path& dir);
};

// In the first case the hive's folder is a regular file, so nothing can be created inside it. In
// the second, a folder takes the place of the lock file beside an existing hive, so the lock
// cannot be opened.
const UnwritableCase kUnwritable[] = {
    {"folder is a regular file",
     [](const std::filesystem::path& dir) {
       WriteFileText(dir / "file", "not a folder");
       return std::filesystem::path("file/machine.reg");
     }},
    {"lock file cannot be opened",
     [](const std::filesystem::path& dir) {
       std::filesystem::create_directory(dir / "machine.reg.lock");
       // This existing content is what the test then expects to find unchanged.
       WriteFileText(dir / "machine.reg", "[HKEY_LOCAL_MACHINE\\Software]\n\"Old\"=\"kept\"\n");
       return std::filesystem::path("machine.reg");
     }},
};

TEST(RegistryUnwritable, WritesAreDeniedAndChangeNothing) {
  for (const UnwritableCase& c : kUnwritable) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::filesystem::path hive = dir / c.prepare(dir.path());
    // The variable points the machine hive, and with it ClassesRoot, at the prepared path for this
    // case only.
    ScopedEnv machine("TELVANE_MACHINE_REGISTRY", hive.string());
    const std::string before = ReadFileText(hive);

    EXPECT_EQ(registry::SetString(Hive::LocalMachine, "Software", "Old", "new"), ERROR_ACCESS_DENIED);
    // ClassesRoot writes go to the same machine file, so they are denied too.
    EXPECT_EQ(registry::CreateKey(Hive::ClassesRoot, "CLSID"), ERROR_ACCESS_DENIED);
    // Edit fails even though its callback succeeds, because the save is refused.
    EXPECT_EQ(registry::Edit(Hive::LocalMachine, [](HiveEdit& edit) { return edit.SetDword("A", "B", 1); }),
              ERROR_ACCESS_DENIED);
    // Nothing was partly written: the file reads as it did before.
    EXPECT_EQ(ReadFileText(hive), before);
    EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, "Software\\Classes\\CLSID"));
  }
}

TEST(RegistryHiveFile, FollowsTheEnvironmentOnEveryCall) {
  // Both override variables are unset so that the default locations are computed.
  ScopedEnv user("TELVANE_USER_REGISTRY", std::nullopt);
  ScopedEnv machine("TELVANE_MACHINE_REGISTRY", std::nullopt);
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    // With XDG_CONFIG_HOME set, the user hive is telvane/user.reg under it.
    EXPECT_EQ(registry::HiveFile(Hive::CurrentUser), "/cfg/telvane/user.reg");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/op");
    // Without XDG_CONFIG_HOME, HOME/.config takes its place.
    EXPECT_EQ(registry::HiveFile(Hive::CurrentUser), "/home/op/.config/telvane/user.reg");
  }
  // Only the last two parts of the default machine path are checked.
  const std::filesystem::path installed = registry::HiveFile(Hive::LocalMachine);
  EXPECT_EQ(installed.filename(), "machine.reg");
  EXPECT_EQ(installed.parent_path().filename(), "telvane");
  // ClassesRoot resolves to the machine hive's file.
  EXPECT_EQ(registry::HiveFile(Hive::ClassesRoot), installed);

  // The override is set after the earlier calls and is still seen, so the path is looked up again
  // on each call.
  ScopedEnv relocated("TELVANE_MACHINE_REGISTRY", "/tmp/x/machine.reg");
  EXPECT_EQ(registry::HiveFile(Hive::ClassesRoot), "/tmp/x/machine.reg");
}

TEST_F(RegistryTest, ConcurrentWritersInTwoProcessesLoseNothing) {
  constexpr int kWriters = 2;
  constexpr int kValuesEach = 200;
  std::vector<pid_t> children;
  // Each child writes 200 distinct values into the same key. All 400 survive only if one process's
  // read-and-save never overwrites the other's.
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kValuesEach; ++i)
        failures += registry::SetDword(Hive::LocalMachine, kProduct, "w" + std::to_string(writer) + "_" + std::to_string(i),
                                       static_cast<std::uint32_t>(i)) != ERROR_SUCCESS;
      // _exit leaves without unwinding the stack or running exit handlers, so the child never runs
      // the fixture's removal of the shared folder or the test framework's shutdown.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Each child must have ended normally with status 0, which means all of its writes succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // One read of the final file checks them all.
  registry::Edit(Hive::LocalMachine, [&](HiveEdit& hive) {
    // Every value must be present, and each must hold its own index.
    for (int writer = 0; writer < kWriters; ++writer)
      for (int i = 0; i < kValuesEach; ++i) {
        std::uint32_t value = 0;
        const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
        EXPECT_EQ(hive.GetDword(kProduct, name, &value), ERROR_SUCCESS) << name;
        EXPECT_EQ(value, static_cast<std::uint32_t>(i));
      }
    return ERROR_SUCCESS;
  });
}

}  // namespace
