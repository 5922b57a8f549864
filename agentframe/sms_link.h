// The byte pipe to a device and the rule that decides when its answer is complete. Every
// blocking wait, time-out and log line of a device conversation comes from here; the two
// subclasses only open and close a serial port or a TCP connection.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/hresult.h"

/// Answer of RecvChar when no byte came within the silence wait.
inline constexpr HRESULT kRecvSilence = 1;

class CSMSLink {
 public:
  static constexpr std::size_t kAnswerSize = 32768;

  CSMSLink() = default;
  CSMSLink(const CSMSLink&) = delete;
  CSMSLink& operator=(const CSMSLink&) = delete;
  /// Subclasses close their connection in their own destructor; a connection still open
  /// here is closed without a log line.
  virtual ~CSMSLink();

  /// Opens the connection (closing it first when open). Returns 0 or a result code.
  virtual HRESULT Open() = 0;
  /// Closes the connection when open.
  virtual void Close() = 0;
  /// Writes one byte, waiting at most the write time-out. 0, SMS_E_NOT_CONNECTED when the
  /// link is closed, or the wrapped platform error (no room in time: 0x8007274C).
  virtual HRESULT SendChar(std::uint8_t byte, bool verbose);
  /// Reads one byte into `byte` (set to 0 first): 0 read, kRecvSilence nothing within the
  /// silence wait, SMS_E_NOT_CONNECTED when the link is closed or the other side has
  /// closed the connection (end of stream, hang-up), E_FAIL on any other failure.
  virtual HRESULT RecvChar(std::uint8_t* byte, bool verbose);
  /// Reads an answer into `buffer` (zeroed first, kept zero-terminated) until it is
  /// complete under the silence rule, the buffer is full, or the receive time-out passes
  /// during a silence (0xC7000014).
  virtual HRESULT Receive(char* buffer, std::size_t size, std::size_t minimum);
  /// Sends `text` (null sends nothing and returns 0) followed by CR.
  virtual HRESULT SendLine(const char* text);
  /// Receive into the link's own answer buffer.
  virtual HRESULT ReceiveAnswer(std::size_t minimum);
  /// SendLine, then ReceiveAnswer with `minimum` (0 = the text's length plus 3, 2 for a
  /// null text); 0 only when both worked and `expected` (null: anything) occurs in the
  /// zero-terminated answer, else E_FAIL.
  virtual HRESULT Command(const char* text, const char* expected, std::size_t minimum);

  /// Logs "send >>>" and the bytes, then sends them one by one. 0 or E_FAIL.
  HRESULT SendRaw(const char* bytes, std::size_t count);
  /// Writes one diagnostics line (printf-style message, at most 1024 characters) when a
  /// log path is set; a negative `code` other than -1 appends its hexadecimal form and text.
  void Log(HRESULT code, bool timestamp, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  /// Writes a line break and then the bytes unchanged, when a log path is set.
  void LogRaw(const char* bytes, std::size_t count);
  /// Sets the diagnostics log file; empty switches logging off.
  void SetLogPath(const std::filesystem::path& path);

  /// The last answer, zero-terminated.
  const char* Answer() const { return answer_.data(); }
  /// The byte that must end an answer before a silence completes it (0 = none).
  void SetTerminator(char terminator) { terminator_ = terminator; }
  char Terminator() const { return terminator_; }

  // Waits, with their documented defaults; tests shorten them.
  std::chrono::milliseconds write_timeout{5000};
  std::chrono::milliseconds receive_timeout{10000};
  std::chrono::milliseconds silence{1000};

 protected:
  /// How the base class treats a connection a subclass hands over.
  struct ConnectionKind {
    bool socket = false;    // written with send(), so a vanished peer is an error, not SIGPIPE
    bool drop_nul = false;  // received NUL bytes are discarded (serial NUL stripping)
  };

  /// Takes over the open non-blocking descriptor `fd` as the connection.
  void AttachConnection(int fd, ConnectionKind kind);
  /// Closes the connection, if any, and forgets bytes read ahead of the caller.
  void CloseConnection();
  bool IsOpen() const { return fd_ >= 0; }

  /// The open connection's descriptor, or -1 when closed. Subclasses set it through
  /// AttachConnection and CloseConnection.
  int fd_ = -1;

 private:
  /// Refills the read-ahead buffer within the silence wait: 0, kRecvSilence or a failure.
  HRESULT FillReadAhead();

  std::array<char, kAnswerSize> answer_{};
  // Bytes already read from the connection and not yet handed out by RecvChar.
  std::array<std::uint8_t, 512> read_ahead_{};
  std::size_t ahead_pos_ = 0;
  std::size_t ahead_end_ = 0;
  ConnectionKind kind_;
  char terminator_ = 0;
  std::filesystem::path log_path_;
};
