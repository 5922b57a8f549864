// The diagnostics log of the device links: a byte file that every link of the process
// appends to, one call at a time. Lines are separated by LF. The file has one encoding, the
// ANSI code page the devices talk in: device bytes go in unchanged and the texts of result
// codes are converted to it.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/hresult.h"
#include "platform/systemtime.h"

/// The number that identifies the calling thread in log lines: its kernel thread id, whole,
/// since ids pass a million and two threads must never print the same number.
unsigned LogThreadNumber();

/// The prefix of a timestamped line: "%06u %02u.%02u.%04u %02u:%02u:%02u " with `thread`,
/// day, month, year, hour, minute and second of `time`.
std::string FormatLogTimestamp(unsigned thread, const SYSTEMTIME& time);

/// What a line logged with `code` ends in: nothing for success and for -1; otherwise
/// " - %X %s" with the code and its text in the thread's language (the hexadecimal form
/// when no table has one), in the ANSI code page.
std::string FormatResultSuffix(HRESULT code);

/// Appends a line break and `text` to `file` under the process-wide line lock. The file is
/// opened (created with mode 0640 when missing) and closed for every call; a symbolic link
/// at `file` is never followed. Failures are ignored: the log is not written.
void AppendLogLine(const std::filesystem::path& file, std::string_view text);

/// Appends a line break and `bytes` unchanged to `file` under the process-wide lock of raw
/// dumps; otherwise like AppendLogLine.
void AppendLogRaw(const std::filesystem::path& file, std::span<const char> bytes);
