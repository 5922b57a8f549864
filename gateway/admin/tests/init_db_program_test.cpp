// TelvaneGateway init-db as the administrator runs it: one command makes the embedded
// default.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "db/database_version.h"
#include "db/file_version.h"
#include "db/sql_query.h"
#include "testsupport/file_text.h"
#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Each test points ODBCINI and HOME into its own temporary directory, so files that init-db reads
// or writes through these variables stay there.
class InitDbProgramTest : public ::testing::Test {
 protected:
  ProcessResult InitDb(std::vector<std::string> args) {
    // The program path and the init-db command go in front of the options.
    args.insert(args.begin(), {TELVANE_GATEWAY_PROGRAM, "init-db"});
    return RunProcess(args);
  }

  TempDir dir_;
  std::string odbc_ini_ = (dir_ / "odbc.ini").string();
  ScopedEnv odbcini_{"ODBCINI", odbc_ini_};
  ScopedEnv home_{"HOME", dir_.path().string()};
  std::string database_ = (dir_ / "telvane.db").string();
};

TEST_F(InitDbProgramTest, SqliteOptionMakesAWorkingDataSourceAndShowsTheGeneratedPasswordOnce) {
  // An unrelated data source already in the file must survive init-db adding its own section.
  std::ofstream(odbc_ini_) << "[Accounts]\nDriver=PostgreSQL Unicode\nServername=db1\n";
  const ProcessResult first = InitDb({"--sqlite", database_, "--dsn", "Telvane3"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  std::smatch password;
  // The generated password must appear as exactly sixteen letters or digits on its own line; it is
  // captured to compare with the stored value.
  ASSERT_TRUE(std::regex_search(first.out, password,
                                std::regex("has the password: ([A-Za-z0-9]{16})\n")))
      << first.out;

  struct stat status {};
  ASSERT_EQ(::stat(database_.c_str(), &status), 0);
  // No group or other permission bits may be set on the new database file.
  EXPECT_EQ(status.st_mode & 0077, 0u) << "the database file is private to its owner";
  const std::string ini = ReadFileText(odbc_ini_);
  EXPECT_NE(ini.find("[Accounts]\nDriver=PostgreSQL Unicode\nServername=db1\n"), std::string::npos);
  EXPECT_NE(ini.find("[Telvane3]"), std::string::npos);

  DbError error;
  // Connecting by the new data source name, with the version this program expects, shows that the
  // new entry works.
  auto db = ConnectToConfiguration({"Telvane3", "", ""}, DatabaseVersionOf(ProgramFileVersion()),
                                   &error);
  ASSERT_TRUE(db) << DatabaseErrorText(error);
  SqlQuery user(*db, "SELECT PASSWORD FROM SMS_USERS WHERE NAME='SMS'");
  ASSERT_TRUE(user.Exec(&error));
  ASSERT_TRUE(user.Next());
  // The stored form is '*' followed by the password that was shown.
  EXPECT_EQ(user.Text("PASSWORD"), "*" + password[1].str());

  // On the second run the version already matches, so the output reports it and must not contain
  // the word "password" at all.
  const ProcessResult second = InitDb({"--sqlite", database_});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_NE(second.out.find("already has version"), std::string::npos) << second.out;
  EXPECT_EQ(second.out.find("password"), std::string::npos) << "shown once only";
}

TEST_F(InitDbProgramTest, AdministratorsPasswordComesFromItsFile) {
  // The file holds quotes, a semicolon, a backslash, a CRLF line end and a second line; as the
  // check below shows, only the first line without its CR becomes the password.
  std::ofstream(dir_ / "admin.txt") << "Пароль;'\"\\\r\nsecond line\n";
  const ProcessResult result =
      InitDb({"--sqlite", database_, "--admin-password-file", (dir_ / "admin.txt").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // When a password is given, nothing about a password is printed.
  EXPECT_EQ(result.out.find("password"), std::string::npos);
  DbError error;
  // No --dsn was passed, yet the database opens under Telvane3.
  auto db = DbConnection::Open({"Telvane3", "", ""}, &error);
  ASSERT_TRUE(db) << DatabaseErrorText(error);
  SqlQuery user(*db, "SELECT PASSWORD FROM SMS_USERS WHERE ID=1");
  ASSERT_TRUE(user.Exec(&error));
  ASSERT_TRUE(user.Next());
  EXPECT_EQ(user.Text("PASSWORD"), "*Пароль;'\"\\");
}

TEST_F(InitDbProgramTest, AnExistingFileBecomesPrivateToo) {
  // An empty file that already exists with mode 0644 must end with exactly mode 0600.
  WriteFileText(database_, "");
  ASSERT_EQ(::chmod(database_.c_str(), 0644), 0);
  const ProcessResult result = InitDb({"--sqlite", database_});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  struct stat status {};
  ASSERT_EQ(::stat(database_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(InitDbProgramTest, RefusesASymbolicLinkAndWritesNothingThroughIt) {
  const std::filesystem::path target = dir_ / "elsewhere.db";
  // The link is refused both when its target exists and when it is dangling.
  for (const bool target_exists : {true, false}) {
    SCOPED_TRACE(target_exists ? "link to a file" : "link to a missing file");
    // Both paths are cleared each round, so the second pass starts without the first pass's files.
    std::filesystem::remove(target);
    std::filesystem::remove(database_);
    if (target_exists) {
      WriteFileText(target, "kept");
      ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    }
    std::filesystem::create_symlink(target, database_);
    const ProcessResult result = InitDb({"--sqlite", database_});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Refusing " + database_ + ": it is a symbolic link."), std::string::npos)
        << result.err;
    // The target must keep its existence, content and 0644 mode, so nothing was created, written
    // or re-permissioned through the link.
    EXPECT_EQ(std::filesystem::exists(target), target_exists);
    if (target_exists) {
      EXPECT_EQ(ReadFileText(target), "kept");
      struct stat status {};
      ASSERT_EQ(::stat(target.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0644u);
    }
    // The refusal comes before any ODBC file is written.
    EXPECT_FALSE(std::filesystem::exists(odbc_ini_)) << "no data source for a refused file";
  }
}

TEST_F(InitDbProgramTest, RefusesBadUsageAndBadPasswordFiles) {
  const std::string long_password = (dir_ / "long.txt").string();
  // The line is 51 characters long, one over the limit of 50 that the message names.
  std::ofstream(long_password) << std::string(51, 'x') << "\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string text;
  } cases[] = {
      {{"--password", "x"}, 2, "Unknown option --password."},
      {{"--dsn"}, 2, "The option --dsn needs a value."},
      {{"--admin-password-file", (dir_ / "none.txt").string()}, 1, "Cannot read"},
      {{"--admin-password-file", long_password}, 1, "longer than 50 characters"},
      {{"--dsn", "NoSuchSource"}, 1, "Data source name not found"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = InitDb(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0];
    EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
  }
}

}  // namespace
