// Failed logons, counted per user name and per source address, so that guessing passwords
// costs time: each failure's reply is held back a little longer than the one before, and a
// name or address that keeps failing is locked out for a while. The workers ask before they
// read the user's row and report after; the network thread holds the reply, never a worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

struct LogonThrottleSettings {
  std::chrono::milliseconds first_delay{500};  // before the reply to a first failure
  std::chrono::milliseconds max_delay{8000};   // the delay doubles with each failure up to this
  int failures_before_lockout = 10;            // within one window
  std::chrono::milliseconds lockout{5 * 60 * 1000};
  std::chrono::milliseconds window{15 * 60 * 1000};  // failures this old are forgotten
  std::size_t max_tracked = 4096;  // names, and addresses, remembered at most
};

/// What to do with the reply to a failed logon.
struct LogonVerdict {
  std::chrono::milliseconds delay{0};  // hold the reply back this long
  std::string log_line;                // empty: this failure is counted, not logged
};

class LogonThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LogonThrottle(const LogonThrottleSettings& settings = {});

  /// False while `name` or `address` is locked out: the logon is refused unchecked.
  bool Admits(std::string_view name, std::string_view address, Clock::time_point now);

  /// Counts a refused logon of `name` from `address`. The log line comes once per address
  /// and window, and once when a lock-out begins; one that keeps failing after its lock-out
  /// ended is locked out again at once.
  LogonVerdict OnFailure(std::string_view name, std::string_view address, Clock::time_point now);

  /// Forgets the failures of `name` and `address` after a successful logon at `now`.
  void OnSuccess(std::string_view name, std::string_view address, Clock::time_point now);

 private:
  struct Failures {
    int count = 0;
    Clock::time_point last;
    Clock::time_point locked_until;
  };
  using Table = std::map<std::string, Failures, std::less<>>;

  bool Locked(const Table& table, std::string_view key, Clock::time_point now) const;
  Failures& Count(Table& table, std::string_view key, Clock::time_point now);
  void MakeRoom(Table& table, Clock::time_point now) const;
  bool StartLockout(Failures& failures, Clock::time_point now) const;
  std::chrono::milliseconds Delay(int count) const;

  LogonThrottleSettings settings_;
  std::mutex lock_;
  Table names_;
  Table addresses_;
};
