// What the device-side tests share: TelvaneDeviceSim running as its own process on a
// pseudo-terminal, the TelvaneModem plug-in registered in the test's registry, and waiting
// for something that happens on another thread or in another process.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "agentframe/serial_port_path.h"
#include "platform/registry.h"
#include "platform/shared_library.h"

extern char** environ;

using namespace std::chrono_literals;

/// The class identifier of the AT phone agent in TelvaneModem.so.
inline constexpr const char* kATPhoneClass = "{3E9879F3-9C54-4E2D-8967-557C8CC08A79}";
/// The port name the tests map to the simulator's pseudo-terminal.
inline constexpr const char* kSimPortName = "COM7";
/// The SMSAGENT document that connects the agent to kSimPortName.
inline constexpr const char* kSimAgentConfig = R"(<SMSAGENT port="COM7" port_speed="19200"/>)";
/// The message reference the simulator gives the first submit it accepts.
inline constexpr int kFirstReference = 1;

/// Asks `condition` every 50 ms until it holds or `limit` has passed.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 90s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

/// TelvaneDeviceSim playing a GSM modem on a pseudo-terminal linked at `link`, recording
/// what happens in `log`, taking incoming messages from `spool`. Killed when destroyed.
class DeviceSimProcess {
 public:
  DeviceSimProcess(const std::filesystem::path& link, const std::filesystem::path& log,
                   const std::filesystem::path& spool, std::vector<std::string> extra = {})
      : link_(link), log_(log) {
    std::vector<std::string> args = {TELVANE_DEVICE_SIM, "--device", "gsm", "--pty", link.string(),
                                     "--log", log.string(), "--spool", spool.string(),
                                     "--report-delay", "50"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  DeviceSimProcess(const DeviceSimProcess&) = delete;
  DeviceSimProcess& operator=(const DeviceSimProcess&) = delete;
  ~DeviceSimProcess() { Kill(); }

  /// True once the pseudo-terminal's link exists.
  bool Ready() const {
    return pid_ > 0 && Eventually([&] {
             return std::filesystem::exists(std::filesystem::symlink_status(link_));
           }, 5s);
  }

  /// Ends the simulator at once, as a crash would.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    std::filesystem::remove(link_);  // a killed simulator cannot clean up after itself
  }

  /// How many events named `event` the simulator has recorded.
  int Count(std::string_view event) const {
    std::ifstream in(log_);
    const std::string needle = "\"event\":\"" + std::string(event) + "\"";
    int count = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find(needle) != std::string::npos) ++count;
    return count;
  }

 private:
  std::filesystem::path link_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

/// Registers TelvaneModem.so in the current (test) registry and maps kSimPortName to `link`.
inline void RegisterModem(const std::filesystem::path& link) {
  std::string error;
  std::optional<SharedLibrary> plugin = SharedLibrary::Open(TELVANE_MODEM_PLUGIN, &error);
  ASSERT_TRUE(plugin.has_value()) << error;
  using EntryPoint = HRESULT (*)();
  const auto register_server = reinterpret_cast<EntryPoint>(plugin->Symbol("DllRegisterServer"));
  ASSERT_NE(register_server, nullptr);
  ASSERT_EQ(register_server(), S_OK);
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kSerialPortsKey, kSimPortName, link.string()),
            ERROR_SUCCESS);
}

/// Puts a message into the simulator's spool folder the way the simulator expects: written
/// under a hidden name, then renamed.
inline void SpoolIncoming(const std::filesystem::path& spool, const std::string& name,
                          const std::string& sender, const std::string& text) {
  std::filesystem::create_directories(spool);
  std::ofstream(spool / ("." + name), std::ios::binary) << sender << "\n" << text;
  std::filesystem::rename(spool / ("." + name), spool / name);
}
