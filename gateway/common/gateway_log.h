// The gateway daemon's log: one line per event on standard error (the journal under systemd,
// the log file when started detached), filtered by the database's LogLevel.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

enum class LogSeverity { Error, Warning, Info, Debug };

/// The LogLevel values the configuration utility writes.
inline constexpr int kLogLevelErrors = 3;
inline constexpr int kLogLevelWarnings = 5;
inline constexpr int kLogLevelInfo = 254;
inline constexpr int kLogLevelAll = 255;

/// The most detailed severity shown at `log_level`, read as the configuration utility reads
/// it: 1 to 3 errors; 4, 5 and 0 or below warnings; 6 to 254 information; 255 and above all.
LogSeverity MostDetailedSeverity(int log_level);

/// "2026-12-13 03:40:12 W device 'Modem 1': text" for `now` in local time, with a line feed.
/// Line breaks inside `text` are written as the two characters \r or \n and other control
/// characters but the tab as \x1B and the like, so that outside input (a device answer, a
/// message, a user name) can neither forge a line of its own nor send the terminal showing
/// the log an escape sequence.
std::string FormatLogLine(std::chrono::system_clock::time_point now, LogSeverity severity,
                          std::string_view subsystem, std::string_view text);

class GatewayLog {
 public:
  /// Receives each finished line; the default writes it to standard error.
  using LineWriter = std::function<void(std::string_view line)>;

  /// A log at `log_level` writing through `writer` (standard error when empty).
  explicit GatewayLog(int log_level = kLogLevelWarnings, LineWriter writer = {});

  /// Changes the level; later lines follow it. Safe from any thread.
  void SetLogLevel(int log_level);

  /// True when lines of `severity` are written at the current level.
  bool Shows(LogSeverity severity) const;

  /// Writes one line stamped with the system clock, when `severity` is shown. Lines from
  /// several threads never mix.
  void Write(LogSeverity severity, std::string_view subsystem, std::string_view text);

  void Error(std::string_view subsystem, std::string_view text) { Write(LogSeverity::Error, subsystem, text); }
  void Warning(std::string_view subsystem, std::string_view text) { Write(LogSeverity::Warning, subsystem, text); }
  void Info(std::string_view subsystem, std::string_view text) { Write(LogSeverity::Info, subsystem, text); }
  void Debug(std::string_view subsystem, std::string_view text) { Write(LogSeverity::Debug, subsystem, text); }

 private:
  std::atomic<LogSeverity> most_detailed_;
  std::mutex write_lock_;
  LineWriter writer_;
};
