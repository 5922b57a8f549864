// How the daemon learns that it is to stop: SIGTERM (systemd, the service control), SIGINT
// (Ctrl+C in the foreground) and SIGHUP (its terminal gone) wake a self-pipe that the main
// loop waits on, together with sockets if it likes. SIGPIPE is ignored, so a client that
// hangs up shows as a write error, not as the end of the daemon.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>

#include "platform/hresult.h"
#include "platform/unique_fd.h"

class StopRequest {
 public:
  /// Creates the pipe; Install routes the signals to it.
  StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;
  /// Restores the signal handling found by Install.
  ~StopRequest();

  /// Routes SIGTERM, SIGINT and SIGHUP to this object and ignores SIGPIPE. One object at a
  /// time may be installed. Returns S_OK, or a failure code (another one is installed, or
  /// the pipe or a handler could not be set up, the handlers then left as they were).
  HRESULT Install();

  /// Waits up to `timeout` for a stop request; returns true once one has come.
  bool Wait(std::chrono::milliseconds timeout);

  /// True once a stop has been requested (by a signal or by Raise).
  bool Requested();

  /// Requests the stop from inside the program (a fatal fault, a test); safe from any thread.
  void Raise();

  /// The signal that requested the stop; 0 when none did (not yet, or Raise).
  int Signal() const { return signal_.load(); }

  /// Becomes readable when a stop is requested, for a poll() over sockets and this at once.
  int WaitFd() const { return read_end_.Get(); }

 private:
  void Drain();
  void RestoreHandlers();

  UniqueFd read_end_;
  UniqueFd write_end_;
  std::atomic<bool> requested_{false};
  std::atomic<int> signal_{0};
  bool installed_ = false;
  struct sigaction previous_[4] = {};
};
