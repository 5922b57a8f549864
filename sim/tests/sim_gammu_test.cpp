// Third-party AT software against the simulator binary: gammu identifies the modem, sends
// a message through it and reads an injected one.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

extern char** environ;

namespace {

const char* const kGammuPaths[] = {"/usr/bin/gammu", "/usr/local/bin/gammu"};

std::string FindGammu() {
  for (const char* path : kGammuPaths)
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// The simulator binary running for one test, stopped with SIGTERM at the end.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

bool WaitForPath(const std::filesystem::path& path) {
  for (int i = 0; i < 400; ++i) {
    if (std::filesystem::exists(std::filesystem::symlink_status(path))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(SimGammu, IdentifiesSendsAndReadsThroughThePseudoTerminal) {
  const std::string gammu = FindGammu();
  if (gammu.empty()) GTEST_SKIP() << "gammu is not installed";
  TempDir dir;
  ScopedEnv home("HOME", dir.path().string());
  const auto link = dir / "modem";
  const auto log = dir / "log.jsonl";
  const auto spool = dir / "spool";
  SimProcess sim({TELVANE_DEVICE_SIM, "--device", "gsm", "--pty", link.string(), "--log", log.string(),
                  "--spool", spool.string()});
  ASSERT_TRUE(sim.running());
  ASSERT_TRUE(WaitForPath(link));
  const auto rc = dir / "gammurc";
  std::ofstream(rc) << "[gammu]\ndevice = " << link.string() << "\nconnection = at\n";

  const ProcessResult identify = RunProcess({gammu, "-c", rc.string(), "identify"});
  ASSERT_EQ(identify.exit_code, 0) << identify.out << identify.err;
  EXPECT_NE(identify.out.find("351234567890125"), std::string::npos) << identify.out;

  const ProcessResult send = RunProcess({gammu, "-c", rc.string(), "sendsms", "TEXT", "+79161234567", "-text", "hello"});
  ASSERT_EQ(send.exit_code, 0) << send.out << send.err;
  EXPECT_NE(send.out.find("reference=1"), std::string::npos) << send.out;
  std::ifstream log_in(log);
  const std::string log_text((std::istreambuf_iterator<char>(log_in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log_text.find("\"number\":\"+79161234567\",\"text\":\"hello\""), std::string::npos) << log_text;

  std::ofstream(spool / ".in.sms") << "+79031112233\nПривет, gammu\n";
  std::filesystem::rename(spool / ".in.sms", spool / "in.sms");
  for (int i = 0; i < 400 && std::filesystem::exists(spool / "in.sms"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const ProcessResult read = RunProcess({gammu, "-c", rc.string(), "getallsms"});
  ASSERT_EQ(read.exit_code, 0) << read.out << read.err;
  EXPECT_NE(read.out.find("+79031112233"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("Привет, gammu"), std::string::npos) << read.out;
}

}  // namespace
