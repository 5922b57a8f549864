// What a damaged or hostile hive file may cost its readers, and what a rewrite keeps of the
// file it replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "platform/registry_file.h"
#include "platform/registry_text.h"
#include "testsupport/file_text.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scoped_umask.h"
#include "testsupport/temp_dir.h"

namespace {

// The good sections before and after the bad one. Their values must survive both reading and
// rewriting.
constexpr std::string_view kBefore = "Software\\Before";
constexpr std::string_view kAfter = "Software\\After";

// Builds a key path with count levels. For example, Levels(3) is "Software\d\d".
std::string Levels(std::size_t count) {
  std::string path = "Software";
  for (std::size_t level = 1; level < count; ++level) path += "\\d";
  return path;
}

/// One section between two good ones: `key` holding the value "Bad" written as `data`.
struct SectionCase {
  const char* what;
  std::string key;
  std::string data;
  // Whether the bad section is expected to read back.
  bool kept;
};

// The value line is `"Bad"=` and its data, so a quoted text of the cap less 8 fills it.
const SectionCase kSections[] = {
    {"deepest key", Levels(registry::kMaxKeyDepth), "\"v\"", true},
    {"one level deeper", Levels(registry::kMaxKeyDepth + 1), "\"v\"", false},
    {"a whole line of levels", Levels((registry::kMaxHiveLine - 32) / 2), "\"v\"", false},
    {"section line past the cap", "Software\\" + std::string(registry::kMaxHiveLine, 'k'), "\"v\"", false},
    {"value line at the cap", "Software\\Long", '"' + std::string(registry::kMaxHiveLine - 8, 'v') + '"', true},
    {"value line past the cap", "Software\\Long", '"' + std::string(registry::kMaxHiveLine - 7, 'v') + '"', false},
};

class RegistryLimitsTest : public ::testing::Test {
 protected:
  // The file behind Hive::LocalMachine in this test's hives.
  std::filesystem::path MachineFile() const { return dir_ / "machine.reg"; }

  TempDir dir_;
  ScopedTestRegistry hives_{dir_.path().string()};
};

TEST_F(RegistryLimitsTest, OversizedSectionsAreSkippedAndTheirNeighboursKept) {
  // The "whole line of levels" case builds a path of kMaxHiveLine minus 26 characters, so its
  // section line still fits the cap but goes past the depth limit.
  for (const SectionCase& c : kSections) {
    SCOPED_TRACE(c.what);
    WriteFileText(MachineFile(), "[HKEY_LOCAL_MACHINE\\Software\\Before]\n\"Good\"=\"1\"\n"
                                 "[HKEY_LOCAL_MACHINE\\" + c.key + "]\n\"Bad\"=" + c.data + "\n"
                                 "[HKEY_LOCAL_MACHINE\\Software\\After]\n\"Good\"=\"2\"\n");
    std::string text;
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, c.key, "Bad", &text),
              c.kept ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    // A skipped section line must not hand its values to the section before it.
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, kBefore, "Bad", &text), ERROR_FILE_NOT_FOUND);

    // A write rewrites the file. The checks after it show that the rewrite keeps both neighbours
    // and leaves the result for the bad key unchanged.
    ASSERT_EQ(registry::SetString(Hive::LocalMachine, kAfter, "New", "3"), ERROR_SUCCESS);
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, kBefore, "Good", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "1");
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, kAfter, "Good", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "2");
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, c.key, "Bad", &text),
              c.kept ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(RegistryLimitsTest, KeysDeeperThanTheFileKeepsAreRefused) {
  EXPECT_EQ(registry::CreateKey(Hive::LocalMachine, Levels(registry::kMaxKeyDepth)), ERROR_SUCCESS);
  // Depth is checked on writes as well as on reads, so no key is made that the file could not read
  // back.
  EXPECT_EQ(registry::CreateKey(Hive::LocalMachine, Levels(registry::kMaxKeyDepth + 1)), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registry::SetDword(Hive::LocalMachine, Levels(registry::kMaxKeyDepth + 1), "N", 1),
            ERROR_INVALID_PARAMETER);
  // The refused SetDword left no key behind.
  EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, Levels(registry::kMaxKeyDepth + 1)));
}

TEST_F(RegistryLimitsTest, AFileLargerThanTheCapIsUnreadableAndNeverRewritten) {
  const std::string section = "[HKEY_LOCAL_MACHINE\\Software\\Before]\n\"Good\"=\"1\"\n;";
  struct SizeCase {
    std::size_t size;
    DWORD answer;
  };
  for (const SizeCase& c : {SizeCase{registry::kMaxHiveFile, ERROR_SUCCESS},
                            SizeCase{registry::kMaxHiveFile + 1, ERROR_ACCESS_DENIED}}) {
    SCOPED_TRACE(c.size);
    // Pads the single section to exactly c.size bytes of file.
    const std::string file = section + std::string(c.size - section.size(), 'x');
    WriteFileText(MachineFile(), file);
    std::string text;
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, kBefore, "Good", &text), c.answer);
    // Past the cap, both reading and writing are refused with ERROR_ACCESS_DENIED, and the file
    // stays byte for byte as it was.
    EXPECT_EQ(registry::SetString(Hive::LocalMachine, kAfter, "New", "3"), c.answer);
    if (c.answer != ERROR_SUCCESS) {
      EXPECT_EQ(ReadFileText(MachineFile()), file);
    }
  }
}

struct ChangeCase {
  const char* what;
  std::function<DWORD()> change;
  DWORD answer;
};

// Writes the value "Bad" under kAfter, whose value line must fit in kMaxHiveLine.
DWORD SetBad(std::string value) { return registry::SetString(Hive::LocalMachine, kAfter, "Bad", value); }

TEST_F(RegistryLimitsTest, ChangesThatWouldNotReadBackAreRefused) {
  constexpr std::size_t kLine = registry::kMaxHiveLine;
  // The escape case writes (L-8)/2+1 backslashes. Doubled, they take up L-6 characters, two past
  // the L-8 that fit, even though the raw text is shorter than the first case's. The last case
  // writes cap/(L/2)+1 values of L/2 characters each, so the data alone is bigger than
  // kMaxHiveFile, and the whole edit is refused.
  const ChangeCase cases[] = {
      {"text filling the line", [] { return SetBad(std::string(kLine - 8, 'v')); }, ERROR_SUCCESS},
      {"text past the line", [] { return SetBad(std::string(kLine - 7, 'v')); }, ERROR_INVALID_PARAMETER},
      {"escapes past the line", [] { return SetBad(std::string((kLine - 8) / 2 + 1, '\\')); }, ERROR_INVALID_PARAMETER},
      {"hive past the file cap",
       [] {
         return registry::Edit(Hive::LocalMachine, [](registry::HiveEdit& edit) {
           for (std::size_t n = 0; n <= registry::kMaxHiveFile / (kLine / 2); ++n)
             edit.SetString(kAfter, "Bad" + std::to_string(n), std::string(kLine / 2, 'v'));
           return DWORD{ERROR_SUCCESS};
         });
       },
       ERROR_INVALID_PARAMETER},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileText(MachineFile(), "[HKEY_LOCAL_MACHINE\\Software\\Before]\n\"Good\"=\"1\"\n");
    // A snapshot, so a refused change can be shown to leave the file untouched.
    const std::string before = ReadFileText(MachineFile());
    EXPECT_EQ(c.change(), c.answer);
    std::string text;
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, kBefore, "Good", &text), ERROR_SUCCESS);
    if (c.answer == ERROR_SUCCESS) {
      EXPECT_EQ(registry::GetString(Hive::LocalMachine, kAfter, "Bad", &text), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(ReadFileText(MachineFile()), before);
    }
  }
}

// Returns the permission bits, or 0 if the file cannot be stat'ed.
mode_t ModeOf(const std::filesystem::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(RegistryLimitsTest, ARewriteKeepsTheFileModeAndANewHiveIsReadableByAll) {
  // Under umask 077 a new file would get 0600. A new hive that comes out 0644 shows its mode is
  // set explicitly, not left to the umask.
  const ScopedUmask mask(077);
  struct ModeCase {
    std::optional<mode_t> existing;
    mode_t after;
  };
  // Existing files keep their mode through a rewrite. Only a hive that did not exist before gets
  // 0644.
  for (const ModeCase& c : {ModeCase{0600, 0600}, ModeCase{0640, 0640}, ModeCase{std::nullopt, 0644}}) {
    SCOPED_TRACE(c.after);
    std::filesystem::remove(MachineFile());
    if (c.existing) {
      WriteFileText(MachineFile(), "[HKEY_LOCAL_MACHINE\\Software\\Before]\n");
      ASSERT_EQ(::chmod(MachineFile().c_str(), *c.existing), 0);
    }
    ASSERT_EQ(registry::SetString(Hive::LocalMachine, kAfter, "New", "3"), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(MachineFile()), c.after);
  }
}

}  // namespace
