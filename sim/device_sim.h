// TelvaneDeviceSim's engine: serves one client at a time on its own thread, feeding the
// bytes to the modem's AT session, and between bytes takes spool files into the memory
// and stores the status reports that have come due.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sim/at_session.h"
#include "sim/gsm_modem.h"
#include "sim/json_log.h"
#include "sim/sim_options.h"
#include "sim/sim_transport.h"
#include "platform/unique_fd.h"

class DeviceSim {
 public:
  /// A simulator set up by `options`; nothing runs before Start.
  explicit DeviceSim(SimOptions options);
  DeviceSim(const DeviceSim&) = delete;
  DeviceSim& operator=(const DeviceSim&) = delete;
  /// Stops the simulator.
  ~DeviceSim();

  /// Opens the log, the spool folder (created when missing) and the transport, then
  /// serves on a thread of its own. False, with `error` set, when something cannot be
  /// opened.
  bool Start(std::string* error);

  /// Ends serving and waits for the thread; the pseudo-terminal link is removed.
  void Stop();

  /// Where clients connect: the link path, or "127.0.0.1:PORT" (after Start).
  std::string Address() const { return transport_ ? transport_->Address() : std::string(); }

 private:
  void Serve();
  void ServeClient();
  void EndClient(std::string_view event);
  bool Send(const std::vector<SessionOutput>& output);
  void Housekeeping();
  void TakeSpoolFiles();

  SimOptions options_;
  JsonLog log_;
  std::unique_ptr<GsmModem> modem_;
  std::unique_ptr<SimTransport> transport_;
  UniqueFd wake_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::chrono::steady_clock::time_point next_spool_scan_;
};
