/*
 * Moves bytes between an agent and a device over a non-blocking descriptor that a subclass
 * attaches. Reads pass through a 512-byte read-ahead buffer refilled within the silence wait;
 * RecvChar hands bytes out one at a time, Receive gathers them into an answer, and Command pairs
 * SendLine with ReceiveAnswer and a substring test. Writes go out byte by byte through SendChar,
 * and Log and LogRaw append to the diagnostics file only while a log path is set.
 */
#include "agentframe/sms_link.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

#include "agentframe/link_io.h"
#include "agentframe/link_log.h"
#include "core/result_codes.h"
#include "platform/clock.h"
#include "platform/systemtime.h"
#include "platform/win_error.h"

namespace {

constexpr std::size_t kLogMessageLimit = 1024;
constexpr std::uint8_t kCarriageReturn = 0x0D;
// The echoed command, CR, CR and LF: what a device sends back at the least.
constexpr std::size_t kEchoOverhead = 3;
// The answer minimum Command uses for a null text, which SendLine sends nothing for.
constexpr std::size_t kNullCommandMinimum = 2;

}  // namespace

CSMSLink::~CSMSLink() { CloseConnection(); }

void CSMSLink::AttachConnection(int fd, ConnectionKind kind) {
  // Closing first releases any earlier descriptor and empties the read-ahead, so bytes of an old
  // connection never surface on the new one.
  CloseConnection();
  fd_ = fd;
  kind_ = kind;
}

void CSMSLink::CloseConnection() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Emptying the read-ahead makes the next RecvChar read from the connection instead of handing
  // out stale bytes.
  ahead_pos_ = ahead_end_ = 0;
}

HRESULT CSMSLink::SendChar(std::uint8_t byte, bool verbose) {
  if (verbose) Log(S_OK, true, "send char >>> 0x%02X", unsigned{byte});
  HRESULT code = SMS_E_NOT_CONNECTED;
  // A closed link skips the write; otherwise the platform error is wrapped, and only a successful
  // write gives S_OK.
  if (IsOpen()) code = HResultFromErrno(WriteByteWithin(fd_, byte, write_timeout, kind_.socket));
  if (code == S_OK) return S_OK;
  Log(code, true, "send char error");
  return code;
}

HRESULT CSMSLink::FillReadAhead() {
  if (!IsOpen()) return SMS_E_NOT_CONNECTED;
  // The deadline is fixed once, so reads that bring only dropped NUL bytes do not restart the
  // silence wait.
  const auto deadline = std::chrono::steady_clock::now() + silence;
  for (;;) {
    // Rounded up: a silence is never shorter than its wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A deadline already passed becomes a zero wait instead of a negative one.
    const ReadResult read = ReadWithin(fd_, read_ahead_, std::max(left, {}));
    if (read.status == ReadStatus::kSilence) return kRecvSilence;
    if (read.status == ReadStatus::kClosed) return SMS_E_NOT_CONNECTED;
    if (read.status == ReadStatus::kFailed) return E_FAIL;
    const auto got = std::span(read_ahead_).first(read.count);
    // With drop_nul, std::remove packs the non-NUL bytes to the front: a read of 'A', 0, 'B', 0
    // keeps "AB" and sets ahead_end_ to 2; a read of only NULs leaves 0 and the loop reads again.
    const auto kept = kind_.drop_nul ? std::remove(got.begin(), got.end(), 0) : got.end();
    ahead_pos_ = 0;
    ahead_end_ = static_cast<std::size_t>(kept - got.begin());
    if (ahead_end_ > 0) return S_OK;
  }
}

HRESULT CSMSLink::RecvChar(std::uint8_t* byte, bool verbose) {
  if (!byte) return E_POINTER;
  *byte = 0;
  // The connection is read only once every byte read ahead has been handed out.
  if (ahead_pos_ == ahead_end_) {
    const HRESULT filled = FillReadAhead();
    if (filled == kRecvSilence) {
      // The text names half the wait the line really had; kept as the log has always read.
      if (verbose) Log(S_OK, true, "recv char timeout 500");
      return kRecvSilence;
    }
    if (FAILED(filled)) {
      Log(filled, true, "recv char error");
      return filled;
    }
  }
  *byte = read_ahead_[ahead_pos_++];
  if (verbose) Log(S_OK, true, "recv char >>> 0x%02X", unsigned{*byte});
  return S_OK;
}

HRESULT CSMSLink::Receive(char* buffer, std::size_t size, std::size_t minimum) {
  if (!buffer) return E_POINTER;
  if (size < 2) return E_INVALIDARG;
  const auto start = SteadyNow();
  // Zeroing the whole buffer keeps it zero-terminated, since at most size - 1 bytes are ever
  // written.
  std::memset(buffer, 0, size);
  std::size_t count = 0;
  HRESULT result = S_OK;
  for (;;) {
    std::uint8_t byte = 0;
    const HRESULT got = RecvChar(&byte, false);
    if (FAILED(got)) return got;
    if (got == S_OK) {
      buffer[count++] = static_cast<char>(byte);
      // Stopping one short of the end keeps the last byte zero: a 32768-byte answer buffer holds
      // at most 32767 bytes.
      if (count == size - 1) break;
      continue;
    }
    // On a silence the answer is complete once it has `minimum` bytes and, when a terminator is
    // set, ends with it; for "AT" (minimum 5) with terminator LF, "AT\r\r\nOK\r\n" (9 bytes)
    // completes.
    const bool terminated = terminator_ == 0 || (count > 0 && buffer[count - 1] == terminator_);
    if (count >= minimum && terminated) {
      Log(S_OK, true, "recv min=%u recv=%u", static_cast<unsigned>(minimum),
          static_cast<unsigned>(count));
      break;
    }
    // The time-out counts from the start of Receive and is checked only on a silence, so a device
    // that keeps talking ends the read by filling the buffer instead.
    if (SteadyNow() - start > receive_timeout) {
      Log(S_OK, true, "recv timeout");
      result = SMS_E_TIMEOUT;
      break;
    }
  }
  if (count > 0) {
    Log(S_OK, true, "recv <<<");
    LogRaw(buffer, count);
  }
  return result;
}

HRESULT CSMSLink::SendRaw(const char* bytes, std::size_t count) {
  if (!bytes && count > 0) return E_POINTER;
  // A null pointer with count 0 is treated as empty text so the log line can still be formatted.
  if (!bytes) bytes = "";
  Log(S_OK, true, "send >>>");
  // The precision is capped at INT_MAX because %.* takes an int.
  Log(S_OK, false, "%.*s", static_cast<int>(std::min<std::size_t>(count, INT_MAX)), bytes);
  for (std::size_t i = 0; i < count; ++i) {
    // The first failed byte stops the send with E_FAIL; bytes before it have already gone out.
    if (FAILED(SendChar(static_cast<std::uint8_t>(bytes[i]), false))) return E_FAIL;
  }
  return S_OK;
}

HRESULT CSMSLink::SendLine(const char* text) {
  if (!text) return S_OK;
  if (*text != '\0') {
    const HRESULT sent = SendRaw(text, std::strlen(text));
    if (FAILED(sent)) return sent;
  }
  // An empty text still sends the CR alone.
  return SendChar(kCarriageReturn, false);
}

HRESULT CSMSLink::ReceiveAnswer(std::size_t minimum) {
  return Receive(answer_.data(), answer_.size(), minimum);
}

HRESULT CSMSLink::Command(const char* text, const char* expected, std::size_t minimum) {
  // The default minimum is the echoed command plus CR, CR and LF: "AT+CMGF=1" (9 characters) waits
  // for at least 12 bytes.
  if (minimum == 0) minimum = text ? std::strlen(text) + kEchoOverhead : kNullCommandMinimum;
  // Any Receive result other than S_OK, the time-out included, makes the command fail.
  if (FAILED(SendLine(text)) || ReceiveAnswer(minimum) != S_OK) return E_FAIL;
  // The search runs on the zero-terminated answer, so a NUL byte received inside it ends the
  // search there.
  if (expected && !std::strstr(answer_.data(), expected)) return E_FAIL;
  return S_OK;
}

void CSMSLink::Log(HRESULT code, bool timestamp, const char* format, ...) {
  if (log_path_.empty()) return;
  std::string line;
  if (timestamp) line = FormatLogTimestamp(LogThreadNumber(), GetLocalTime());
  char message[kLogMessageLimit + 1];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts the message at 1024 characters and always terminates it.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  line += message;
  line += FormatResultSuffix(code);
  AppendLogLine(log_path_, line);
}

void CSMSLink::LogRaw(const char* bytes, std::size_t count) {
  if (log_path_.empty() || !bytes) return;
  AppendLogRaw(log_path_, std::span(bytes, count));
}

void CSMSLink::SetLogPath(const std::filesystem::path& path) { log_path_ = path; }
