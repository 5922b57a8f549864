// One client's conversation with the modem, byte by byte: command lines ended by CR
// (echoed while echo is on), and after a "> " prompt the PDU ended by Ctrl-Z or cancelled
// by ESC.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sim/gsm_modem.h"

/// Bytes for the client: an echo goes out at once, an answer after the latency.
struct SessionOutput {
  std::string bytes;
  bool is_answer = false;
};

class AtSession {
 public:
  /// Longest command line kept; a longer one is answered with ERROR.
  static constexpr std::size_t kMaxLineLength = 512;
  /// Longest PDU kept (hex digits); a longer one is cut and so refused as invalid.
  static constexpr std::size_t kMaxPduLength = 1024;

  /// A conversation with `modem` that drops after `drop_after` command lines (0: never).
  AtSession(GsmModem& modem, int drop_after);

  /// Takes `bytes` from the client and appends what to send back to `out`.
  void Receive(std::string_view bytes, std::vector<SessionOutput>& out);

  /// Whether a command line arrived after the drop-after limit; the connection is then to
  /// be dropped, and nothing more is taken.
  bool DropRequested() const { return drop_requested_; }

 private:
  void TakeCommandByte(char c, std::vector<SessionOutput>& out);
  void TakePduByte(char c, std::vector<SessionOutput>& out);
  void EndLine(std::vector<SessionOutput>& out);
  void Answer(const AtReply& reply, std::vector<SessionOutput>& out);
  void Echo(char c, std::vector<SessionOutput>& out);

  GsmModem& modem_;
  int drop_after_;
  int lines_answered_ = 0;
  bool drop_requested_ = false;
  std::string line_;
  bool line_overflow_ = false;
  std::string pdu_;
};
