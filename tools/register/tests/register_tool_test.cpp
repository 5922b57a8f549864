/*
 * Runs the built TelvaneRegister executable as a child process against test plug-ins, with the
 * registry redirected into a per-test temporary directory. It checks the exit codes (0 success, 1
 * failure, 2 usage) and the text the tool writes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/registry.h"
#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kTool = TELVANE_REGISTER_TOOL;
constexpr const char* kPlugin = TELVANE_TEST_PLUGIN;
constexpr const char* kClsid = "{6A0E5C1B-3F2D-4C8E-9B7A-1D2E3F405162}";

class RegisterTool : public ::testing::Test {
 protected:
  TempDir dir_;
  // Members are constructed in declaration order, so dir_ must come first for its path to exist
  // here.
  ScopedTestRegistry registry_{dir_.path().string()};
};

TEST_F(RegisterTool, RegistersListsAndUnregistersAPlugin) {
  ProcessResult reg = RunProcess({kTool, kPlugin});
  ASSERT_EQ(reg.exit_code, 0) << reg.err;
  EXPECT_THAT(reg.out, HasSubstr("Registered "));

  ProcessResult list = RunProcess({kTool, "/list"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  // An exact match shows that the plug-in added a single action and that the columns are separated
  // by two spaces.
  EXPECT_EQ(list.out, std::string("action  ") + kClsid + "  Telvane test action\n");

  ProcessResult unreg = RunProcess({kTool, "/u", kPlugin});
  ASSERT_EQ(unreg.exit_code, 0) << unreg.err;
  EXPECT_EQ(RunProcess({kTool, "/list"}).out, "");
  // The shared parent stays for other plug-ins.
  EXPECT_TRUE(registry::KeyExists(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3\\SMSAction"));
}

TEST_F(RegisterTool, MissingLibraryIsAClearFailure) {
  // The file is never created, so the regular-file check rejects it before any load is tried.
  ProcessResult result = RunProcess({kTool, (dir_ / "Nowhere.so").string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("no such library file"));
}

TEST_F(RegisterTool, FileThatIsNotALibraryIsRefused) {
  // A text file passes the regular-file check but cannot be opened as a library.
  std::ofstream(dir_ / "Fake.so") << "not a library";
  ProcessResult result = RunProcess({kTool, (dir_ / "Fake.so").string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("cannot load"));
}

TEST_F(RegisterTool, LibraryWithoutEntryPointsIsRefused) {
  // With no switch the action is registration, so the missing symbol named is DllRegisterServer.
  ProcessResult result = RunProcess({kTool, TELVANE_TEST_NO_ENTRY_PLUGIN});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("no DllRegisterServer entry point"));
}

TEST_F(RegisterTool, UnwritableRegistryReportsAccessDenied) {
  std::ofstream(dir_ / "file") << "a file where a folder should be";
  // The machine registry path lies beneath a plain file, so it cannot be written. The plug-in's
  // entry point is expected to fail and the tool to print that result in hex.
  ScopedEnv machine("TELVANE_MACHINE_REGISTRY", (dir_ / "file" / "machine.reg").string());
  ProcessResult result = RunProcess({kTool, kPlugin});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("failed"));
  EXPECT_THAT(result.err, HasSubstr("0x80070005"));
}

TEST_F(RegisterTool, WrongUsageExitsWithTwo) {
  // Covers no arguments, /u without a library, an unknown switch and too many arguments. Streaming
  // args.size() narrows down which case failed.
  for (std::vector<std::string> args : {std::vector<std::string>{kTool},
                                        {kTool, "/u"},
                                        {kTool, "/bogus"},
                                        {kTool, "a", "b", "c"}}) {
    ProcessResult result = RunProcess(args);
    EXPECT_EQ(result.exit_code, 2) << args.size();
    EXPECT_THAT(result.err, HasSubstr("Usage:"));
  }
}

}  // namespace
