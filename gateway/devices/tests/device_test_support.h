// What the device-side tests share: TelvaneDeviceSim running as its own process on a
// pseudo-terminal, the TelvaneModem plug-in registered in the test's registry, and how long
// to wait for something that happens on another thread or in another process.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agentframe/serial_port_path.h"
#include "platform/registry.h"
#include "platform/shared_library.h"
#include "testsupport/child_process.h"
#include "testsupport/wait_until.h"

using namespace std::chrono_literals;

/// The class identifier of the AT phone agent in TelvaneModem.so.
inline constexpr const char* kATPhoneClass = "{3E9879F3-9C54-4E2D-8967-557C8CC08A79}";
/// The port name the tests map to the simulator's pseudo-terminal.
inline constexpr const char* kSimPortName = "COM7";
/// The SMSAGENT document that connects the agent to kSimPortName.
inline constexpr const char* kSimAgentConfig = R"(<SMSAGENT port="COM7" port_speed="19200"/>)";
/// The message reference the simulator gives the first submit it accepts.
inline constexpr int kFirstReference = 1;

/// How long the device tests wait for what the agent does on the worker's thread.
inline constexpr std::chrono::seconds kDeviceWait = 90s;

/// TelvaneDeviceSim playing a GSM modem on a pseudo-terminal linked at `link`, recording
/// what happens in `log`, taking incoming messages from `spool`. Killed when destroyed.
class DeviceSimProcess {
 public:
  DeviceSimProcess(const std::filesystem::path& link, const std::filesystem::path& log,
                   const std::filesystem::path& spool, const std::vector<std::string>& extra = {})
      : link_(link), log_(log), process_(Arguments(link, log, spool, extra)) {}
  DeviceSimProcess(const DeviceSimProcess&) = delete;
  DeviceSimProcess& operator=(const DeviceSimProcess&) = delete;
  ~DeviceSimProcess() { Kill(); }

  /// True once the pseudo-terminal's link exists.
  bool Ready() const {
    return process_.Started() && telvane::test::WaitUntil([&] {
             return std::filesystem::exists(std::filesystem::symlink_status(link_));
           }, 5s);
  }

  /// Ends the simulator at once, as a crash would.
  void Kill() {
    if (!process_.Started()) return;  // the link may belong to the simulator started after it
    process_.Kill();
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
  static std::vector<std::string> Arguments(const std::filesystem::path& link, const std::filesystem::path& log,
                                            const std::filesystem::path& spool,
                                            const std::vector<std::string>& extra) {
    std::vector<std::string> args = {TELVANE_DEVICE_SIM, "--device", "gsm", "--pty", link.string(),
                                     "--log", log.string(), "--spool", spool.string(),
                                     "--report-delay", "50"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  std::filesystem::path link_;
  std::filesystem::path log_;
  telvane::test::ChildProcess process_;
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
