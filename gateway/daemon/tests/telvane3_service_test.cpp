// The systemd unit shipped with the gateway, checked by systemd's own verifier.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "testsupport/file_text.h"
#include "testsupport/run_process.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr char kSystemdAnalyze[] = "/usr/bin/systemd-analyze";

TEST(Telvane3Service, SystemdFindsNothingToComplainAbout) {
  if (!std::filesystem::exists(kSystemdAnalyze)) GTEST_SKIP() << kSystemdAnalyze << " is not installed";
  const std::string unit = ReadFileText(TELVANE_SERVICE_UNIT);
  ASSERT_NE(unit, "");
  // The verifier checks that ExecStart names an executable; the installed path need not exist
  // here, the program just built does. User=telvane stays: verify does not look the user up.
  const std::regex exec_start("^ExecStart=/usr/local/bin/TelvaneGateway ", std::regex::multiline);
  ASSERT_TRUE(std::regex_search(unit, exec_start)) << "ExecStart no longer runs the installed program";
  TempDir dir;
  const std::filesystem::path copy = dir / "telvane3.service";
  WriteFileText(copy, std::regex_replace(unit, exec_start, std::string("ExecStart=") + TELVANE_GATEWAY_PROGRAM + " "));

  const ProcessResult verified = RunProcess({kSystemdAnalyze, "verify", copy.string()});
  EXPECT_EQ(verified.exit_code, 0) << verified.err;
  EXPECT_EQ(verified.err, "");
  EXPECT_EQ(verified.out, "");
}

}  // namespace
