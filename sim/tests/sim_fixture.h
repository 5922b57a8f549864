// Runs the simulator in-process on a pseudo-terminal or TCP port in a temporary folder,
// with short timers, and connects a test client to it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "sim/device_sim.h"
#include "sim/tests/at_client.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait_until.h"

enum class Link { kPty, kTcp };

inline std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
  return info.param == Link::kPty ? "Pty" : "Tcp";
}

/// How long a test waits for the simulator's own threads (the spool, a client's end).
inline constexpr std::chrono::seconds kSimWait{2};

class SimTest : public ::testing::TestWithParam<Link> {
 protected:
  /// Options for a test: the parameter's link, a log and a spool in the temporary folder,
  /// echo off, status reports after 50 ms, the spool looked at every 10 ms.
  SimOptions TestOptions() const {
    SimOptions options;
    if (GetParam() == Link::kPty) {
      options.pty_link = (dir_ / "modem").string();
    } else {
      options.tcp_port = 0;
    }
    options.echo = false;
    options.log_path = LogPath();
    options.spool_dir = (dir_ / "spool").string();
    options.report_delay = std::chrono::milliseconds(50);
    options.spool_interval = std::chrono::milliseconds(10);
    return options;
  }

  /// Starts the simulator with `options` and connects the client.
  void StartSim(const SimOptions& options) {
    sim_ = std::make_unique<DeviceSim>(options);
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
    ASSERT_TRUE(client_.Open(sim_->Address()));
  }

  std::string LogPath() const { return (dir_ / "log.jsonl").string(); }

  std::string LogText() const {
    std::ifstream in(LogPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  /// Writes a spool file the way a producer should: under a dot name, then renamed.
  void Spool(const std::string& name, const std::string& content) const {
    const auto hidden = dir_ / "spool" / ("." + name);
    std::ofstream(hidden, std::ios::binary) << content;
    std::filesystem::rename(hidden, dir_ / "spool" / name);
  }

  /// Sends AT+CMGS for `pdu` (hex with a 00 service-centre part) and returns the answer
  /// after the PDU, or the answer to AT+CMGS when no prompt came.
  std::string Submit(const std::string& pdu) {
    const std::string prompt = client_.Command("AT+CMGS=" + std::to_string(pdu.size() / 2 - 1));
    if (!prompt.ends_with("> ")) return prompt;
    client_.Write(pdu + "\x1A");
    return client_.ReadAnswer();
  }

  TempDir dir_;
  std::unique_ptr<DeviceSim> sim_;
  AtClient client_;
};

// What the AT phone agent sends for "Hi" to +79161234567: status report requested.
inline constexpr std::string_view kAgentSubmit = "0031000B919761214365F70000FF02C834";
