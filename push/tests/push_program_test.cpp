/*
 * Runs the built sender as a child process through a link in a temporary folder and checks its
 * output and exit code in cases where no service answers: help and usage errors, an .ini file
 * beside the program, a password prompt without a terminal, a missing message file and a shortage
 * of file descriptors. Each test gets its own folder and registry, and banner_ holds the banner
 * expected at the start of the output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_file.h"
#include "platform/win_error.h"
#include "push/password_prompt.h"
#include "push/push_texts.h"
#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The program is run through a link in a temporary folder, so its .ini file lives there.
class PushProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_symlink(TELVANE_PUSH_PROGRAM, program_);
  }

  // The link's path goes first as the program name; `input` is passed to RunProcess for the
  // program's standard input.
  ProcessResult Run(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), program_.string());
    return RunProcess(args, input);
  }

  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
  std::filesystem::path program_ = dir_ / "TelvanePush";
  const std::string banner_ = BannerText(ProgramVersion());
};

TEST_F(PushProgram, HelpAndUsageErrorsPrintBannerAndHelpAndExitOne) {
  // Every case, explicit help included, must exit with kExitUsageOrInput and print exactly the
  // banner followed by the help text.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"help"}, {"?"}, {"stat", "/x"}, {"msg", "+7916"}, {"unknown"}}) {
    const ProcessResult result = Run(args);
    EXPECT_EQ(result.exit_code, kExitUsageOrInput);
    EXPECT_EQ(result.out, banner_ + HelpText()) << (args.empty() ? "" : args.front());
  }
}

TEST_F(PushProgram, IniFileBesideTheProgramIsOverriddenByTheCommandLine) {
  ASSERT_EQ(WriteFileBytes(dir_ / "TelvanePush.ini", "[Options]\nServer=127.0.0.1:1\nUser=ini\n"), S_OK);
  // The .ini server and user reach the printed header, and the command word typed as "STAT" is
  // shown upper-case.
  ProcessResult result = Run({"STAT", "/P=x"});
  EXPECT_THAT(result.out, StartsWith(banner_ + "  Mode   [STAT]\n  Server [127.0.0.1:1]\n  User   [ini]\n\n"));
  EXPECT_THAT(result.out, Not(HasSubstr("\x1b[")));  // no colours into a pipe
  // /u=cli replaces only the user; the server still comes from the .ini file.
  result = Run({"c", "/u=cli", "/P=x"});
  EXPECT_THAT(result.out, HasSubstr("  Mode   [CLEAR]\n  Server [127.0.0.1:1]\n  User   [cli]\n\n"));
}

TEST_F(PushProgram, PasswordPromptWithoutTerminalFailsInsteadOfWaiting) {
  ASSERT_EQ(WriteFileBytes(dir_ / "TelvanePush.ini", "[Options]\nPassword=?\n"), S_OK);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"stat"}, {"stat", "/p"}}) {
    // Standard input is a pipe already holding a password, yet the program prints the prompt, then
    // the no-terminal text, and exits; both the .ini "?" and the bare /p switch lead here.
    const ProcessResult result = Run(args, "secret\r\n");
    EXPECT_EQ(result.exit_code, kExitUsageOrInput);
    EXPECT_THAT(result.out, HasSubstr(std::string(kPasswordPromptText) + "\n" +
                                      std::string(kNoTerminalPasswordText) + "\n\n"));
  }
}

TEST_F(PushProgram, UnreadableMessageFileIsReportedWithExitOne) {
  const std::string missing = (dir_ / "missing.txt").string();
  // /P= gives an empty password so no prompt comes before the file is opened.
  const ProcessResult result = Run({"file", "+7916", missing, "/P="});
  EXPECT_EQ(result.exit_code, kExitUsageOrInput);
  EXPECT_THAT(result.out, HasSubstr("File '" + missing + "' was not opened.\n\n"));
}

// Without descriptors to spare the sender cannot start its socket layer: it says so right
// after the banner and ends with 1005, of which a parent on Linux sees the low 8 bits.
TEST_F(PushProgram, NoDescriptorsForTheSocketLayerExitsWith1005) {
  const std::filesystem::path prlimit = "/usr/bin/prlimit";
  // prlimit caps open descriptors at 5, soft and hard, so the sender runs out while starting its
  // socket layer; without prlimit the test is skipped.
  if (!std::filesystem::exists(prlimit)) GTEST_SKIP() << "prlimit is not installed";
  const ProcessResult result =
      RunProcess({prlimit.string(), "--nofile=5:5", program_.string(), "stat", "/P=x"});
  EXPECT_EQ(result.exit_code, kExitSocketLibrary & 0xFF);
  // The whole output must be the banner and this one message, with the too-many-open-files error
  // code.
  EXPECT_EQ(result.out, banner_ + "WinSock was not initiaalized. Error [" +
                            std::to_string(ERROR_TOO_MANY_OPEN_FILES) + "].\n\n");
}

}  // namespace
