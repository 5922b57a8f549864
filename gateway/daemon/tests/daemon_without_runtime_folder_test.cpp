// The built TelvaneGateway run by a user without a runtime folder (no XDG_RUNTIME_DIR, not
// started by systemd) and without a PidFile setting: nothing may end up in a shared folder.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gateway/daemon/daemon_command_line.h"
#include "platform/service_control.h"
#include "testsupport/run_process.h"

namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr char kEnv[] = "/usr/bin/env";
constexpr char kMissingConfig[] = "/nonexistent/telvane/gateway.conf";

/// `args` run by TelvaneGateway with an empty environment (PATH aside), as the user nobody
/// when the test runs as root.
ProcessResult RunGatewayWithoutRuntimeFolder(const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (geteuid() == 0) argv = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.insert(argv.end(), {kEnv, "-i", "PATH=/usr/bin:/bin", TELVANE_GATEWAY_PROGRAM});
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

TEST(DaemonWithoutRuntimeFolder, EveryCommandRefusesAndNamesTheSettings) {
  if (geteuid() == 0 && !std::filesystem::exists(kSetpriv)) GTEST_SKIP() << kSetpriv << " is needed to leave root";
  if (SystemdUnitEnabled()) GTEST_SKIP() << kServiceUnitName << " is enabled here: start, stop and status use systemd";
  const std::string expected_line =
      std::string("No folder for the pid file: set XDG_RUNTIME_DIR, or PidFile in the settings file ") + kMissingConfig +
      "\n";
  const struct {
    const char* command;
    int exit_code;
  } kCases[] = {
      {"run", kExitFailure},
      {"start", kExitFailure},
      {"stop", kExitFailure},
      {"status", kExitStatusUnknown},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    const ProcessResult result = RunGatewayWithoutRuntimeFolder({c.command, "--config", kMissingConfig});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_TRUE(result.err.ends_with(expected_line)) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
