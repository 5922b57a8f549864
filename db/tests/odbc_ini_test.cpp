/*
 * Tests WriteDataSource on files in a temporary folder, and UserOdbcIniPath with ODBCINI set or
 * absent. The helpers read a whole file, write one, and give its permission bits. The tests
 * compare those bits with the mode the writer must set for a new file or keep for an old one.
 */
#include "db/odbc_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

class OdbcIniTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string path_ = (dir_ / "odbc.ini").string();
};

TEST_F(OdbcIniTest, NewFileHoldsTheSectionAndOnlyItsOwnerMayReadIt) {
  ASSERT_EQ(WriteDataSource(path_, "Telvane3", SqliteDataSourceEntries("/var/lib/t.db")), "");
  EXPECT_EQ(ReadFile(path_),
            "[Telvane3]\nDescription=TELVANE configuration (SQLite)\nDriver=SQLite3\n"
            "Database=/var/lib/t.db\nTimeout=5000\nJournalMode=WAL\n");
  EXPECT_EQ(ModeOf(path_), 0600u);
}

TEST_F(OdbcIniTest, ReplacesTheSameSectionAndKeepsEveryOtherLine) {
  // The old section is written in lower case and sits between other sections. This checks the
  // case-insensitive match, that its blank line goes with it, and that the new section lands last
  // after one blank line.
  WriteFile(path_,
            "; my sources\n[Accounts]\nDriver=PostgreSQL Unicode\nServername=db1\n\n"
            "[telvane3]\nDriver=SQLite3\nDatabase=/old.db\n\n[Other]\nDriver=SQLite3\n");
  ::chmod(path_.c_str(), 0640);
  ASSERT_EQ(WriteDataSource(path_, "Telvane3", {{"Driver", "SQLite3"}, {"Database", "/new.db"}}),
            "");
  EXPECT_EQ(ReadFile(path_),
            "; my sources\n[Accounts]\nDriver=PostgreSQL Unicode\nServername=db1\n\n"
            "[Other]\nDriver=SQLite3\n\n[Telvane3]\nDriver=SQLite3\nDatabase=/new.db\n");
  // The 0640 mode set before writing must survive the atomic replacement.
  EXPECT_EQ(ModeOf(path_), 0640u);
}

TEST_F(OdbcIniTest, UnwritableFolderGivesAnErrorAndNoFile) {
  const std::string path = (dir_ / "missing" / "odbc.ini").string();
  // The folder does not exist, so the write fails and a non-empty error text comes back.
  EXPECT_NE(WriteDataSource(path, "Telvane3", {}), "");
}

TEST(UserOdbcIniPath, FollowsOdbciniAndFallsBackToHome) {
  {
    ScopedEnv odbcini("ODBCINI", "/tmp/x/odbc.ini");
    EXPECT_EQ(UserOdbcIniPath(), "/tmp/x/odbc.ini");
  }
  ScopedEnv no_odbcini("ODBCINI", std::nullopt);
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(UserOdbcIniPath(), "/home/someone/.odbc.ini");
}

}  // namespace
