/*
 * Turns the configured LogLevel into a severity cut-off, formats each shown event as one stamped
 * line with control characters escaped, and hands that line to a writer. The cut-off sits in an
 * atomic, so SetLogLevel may run beside Write. Formatting happens before the mutex is taken, so
 * the lock covers only the writer call.
 */
#include "gateway/common/gateway_log.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/clock.h"

namespace {

/// Level ranges as the configuration utility shows them, checked in order.
struct LevelRange {
  int low;
  int high;
  LogSeverity most_detailed;
};

// Rows are tried in order and together cover every int with no gap. For example, 4 falls in
// kLogLevelErrors+1..kLogLevelWarnings and gives Warning, and 100 falls in the next row and gives
// Info.
constexpr LevelRange kLevelRanges[] = {
    {INT_MIN, 0, LogSeverity::Warning},
    {1, kLogLevelErrors, LogSeverity::Error},
    {kLogLevelErrors + 1, kLogLevelWarnings, LogSeverity::Warning},
    {kLogLevelWarnings + 1, kLogLevelInfo, LogSeverity::Info},
    {kLogLevelAll, INT_MAX, LogSeverity::Debug},
};

// Indexed by the numeric value of LogSeverity, so this order must follow the enum: Error is 0
// through Debug 3.
constexpr std::array<char, 4> kSeverityLetters = {'E', 'W', 'I', 'D'};

void WriteToStandardError(std::string_view line) {
  while (!line.empty()) {
    // write may take only part of the line, so the loop sends the rest from where it stopped. An
    // error or a zero return ends the loop, and the remainder is dropped without a report.
    const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    if (n <= 0) return;
    line.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void AppendOnOneLine(std::string& line, std::string_view text) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line.append("\\n");
    } else if (c == '\r') {
      line.append("\\r");
    } else if (c == '\t') {
      line.append(1, c);
    } else if (IsControl(byte)) {
      // A control byte becomes a backslash, 'x' and two hex digits, high nibble first; 0x1B gives
      // \x1B. Bytes of 0x80 and above are not control bytes here, so UTF-8 text passes through
      // unchanged.
      line.append("\\x").append(1, kHexDigits[byte >> 4]).append(1, kHexDigits[byte & 0x0F]);
    } else {
      line.append(1, c);
    }
  }
}

}  // namespace

LogSeverity MostDetailedSeverity(int log_level) {
  const auto row = std::find_if(std::begin(kLevelRanges), std::end(kLevelRanges),
                                [&](const LevelRange& r) { return log_level >= r.low && log_level <= r.high; });
  return row->most_detailed;  // the ranges cover every int
}

std::string FormatLogLine(std::chrono::system_clock::time_point now, LogSeverity severity,
                          std::string_view subsystem, std::string_view text) {
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  struct tm local {};
  ::localtime_r(&seconds, &local);
  std::array<char, 32> stamp{};
  // strftime returns 0 when the stamp does not fit in 32 bytes; the line then starts without a
  // stamp.
  const std::size_t length = ::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H:%M:%S", &local);
  std::string line(stamp.data(), length);
  line.append(1, ' ').append(1, kSeverityLetters[static_cast<std::size_t>(severity)]).append(1, ' ');
  line.append(subsystem).append(": ");
  AppendOnOneLine(line, text);
  line.append(1, '\n');
  return line;
}

GatewayLog::GatewayLog(int log_level, LineWriter writer)
    : most_detailed_(MostDetailedSeverity(log_level)),
      writer_(writer ? std::move(writer) : LineWriter(WriteToStandardError)) {}

void GatewayLog::SetLogLevel(int log_level) { most_detailed_ = MostDetailedSeverity(log_level); }

// Lower enum values are more severe, so a severity is shown when it is no more detailed than the
// cut-off. At Info, for example, Error through Info pass and Debug does not.
bool GatewayLog::Shows(LogSeverity severity) const { return severity <= most_detailed_.load(); }

void GatewayLog::Write(LogSeverity severity, std::string_view subsystem, std::string_view text) {
  if (!Shows(severity)) return;
  const std::string line = FormatLogLine(SystemNow(), severity, subsystem, text);
  const std::lock_guard lock(write_lock_);
  writer_(line);
}
