// Third-party AT software against the simulator binary: gammu identifies the modem, sends
// a message through it and reads an injected one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "testsupport/child_process.h"
#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait_until.h"

namespace {

using telvane::test::WaitUntil;

// Only these two locations are tried; the test is skipped when neither holds an executable gammu.
const char* const kGammuPaths[] = {"/usr/bin/gammu", "/usr/local/bin/gammu"};

std::string FindGammu() {
  for (const char* path : kGammuPaths)
    if (::access(path, X_OK) == 0) return path;
  return {};
}

/// How long the simulator may take to open its terminal or to take a spooled message.
constexpr auto kSimWait = std::chrono::seconds(2);

TEST(SimGammu, IdentifiesSendsAndReadsThroughThePseudoTerminal) {
  const std::string gammu = FindGammu();
  if (gammu.empty()) GTEST_SKIP() << "gammu is not installed";
  TempDir dir;
  // HOME points into the temporary folder, so whatever gammu keeps under the home folder stays
  // inside it.
  ScopedEnv home("HOME", dir.path().string());
  const auto link = dir / "modem";
  const auto log = dir / "log.jsonl";
  const auto spool = dir / "spool";
  // Runs the simulator binary as a child process, with its pseudo-terminal link, log and spool all
  // in the temporary folder.
  telvane::test::ChildProcess sim({TELVANE_DEVICE_SIM, "--device", "gsm", "--pty", link.string(), "--log",
                                   log.string(), "--spool", spool.string()});
  ASSERT_TRUE(sim.Started());
  // symlink_status looks at the link path itself, so it is seen as present as soon as the
  // simulator creates it.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(std::filesystem::symlink_status(link)); },
                        kSimWait));
  const auto rc = dir / "gammurc";
  // A minimal gammu configuration naming the link as the device and AT as the connection.
  std::ofstream(rc) << "[gammu]\ndevice = " << link.string() << "\nconnection = at\n";

  const ProcessResult identify = RunProcess({gammu, "-c", rc.string(), "identify"});
  ASSERT_EQ(identify.exit_code, 0) << identify.out << identify.err;
  // The serial number the simulator reports for AT+CGSN must appear in gammu's identify output.
  EXPECT_NE(identify.out.find("351234567890125"), std::string::npos) << identify.out;

  const ProcessResult send = RunProcess({gammu, "-c", rc.string(), "sendsms", "TEXT", "+79161234567", "-text", "hello"});
  ASSERT_EQ(send.exit_code, 0) << send.out << send.err;
  // The first submit gets reference 1 under the default options, and gammu prints it.
  EXPECT_NE(send.out.find("reference=1"), std::string::npos) << send.out;
  std::ifstream log_in(log);
  const std::string log_text((std::istreambuf_iterator<char>(log_in)), std::istreambuf_iterator<char>());
  // The simulator's JSON log must hold the accepted recipient and text next to each other.
  EXPECT_NE(log_text.find("\"number\":\"+79161234567\",\"text\":\"hello\""), std::string::npos) << log_text;

  // Written under a dot name and then renamed, so the simulator never takes a half-written file.
  std::ofstream(spool / ".in.sms") << "+79031112233\nПривет, gammu\n";
  std::filesystem::rename(spool / ".in.sms", spool / "in.sms");
  // The file disappears once the simulator has taken it, so getallsms only runs after the message
  // is in memory.
  ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(spool / "in.sms"); }, kSimWait));
  const ProcessResult read = RunProcess({gammu, "-c", rc.string(), "getallsms"});
  ASSERT_EQ(read.exit_code, 0) << read.out << read.err;
  EXPECT_NE(read.out.find("+79031112233"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("Привет, gammu"), std::string::npos) << read.out;
}

}  // namespace
