/*
 * Routes each client byte to the command-line editor or to the PDU collector, depending on whether
 * the modem is waiting for a PDU. Finished lines and PDUs become rendered answers, which are
 * appended to the output list. Echoes and answers go in separate entries, so the caller can delay
 * the answers alone.
 */
#include "sim/at_session.h"

#include "sim/at_command_line.h"
#include "sim/gsm_commands.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kBackspace = 0x08;
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
constexpr char kFirstPrintable = 0x20;

}  // namespace

AtSession::AtSession(GsmModem& modem, int drop_after) : modem_(modem), drop_after_(drop_after) {}

void AtSession::Receive(std::string_view bytes, std::vector<SessionOutput>& out) {
  for (char c : bytes) {
    // Checked for every byte: once a line past the limit asks for the drop, the rest of the chunk
    // is ignored.
    if (drop_requested_) return;
    // The choice is made per byte, so a "+CMGS" line and the PDU after it can arrive in one chunk.
    if (modem_.AwaitingPdu()) {
      TakePduByte(c, out);
    } else {
      TakeCommandByte(c, out);
    }
  }
}

void AtSession::Echo(char c, std::vector<SessionOutput>& out) {
  if (!modem_.settings().echo) return;
  // Consecutive echoed bytes share one entry, and a new entry starts after an answer, so the order
  // is kept.
  if (out.empty() || out.back().is_answer) out.push_back({});
  out.back().bytes.push_back(c);
}

void AtSession::Answer(const AtReply& reply, std::vector<SessionOutput>& out) {
  std::string text = RenderReply(reply, modem_.settings().cmee);
  if (!text.empty()) out.push_back({std::move(text), true});
}

void AtSession::TakeCommandByte(char c, std::vector<SessionOutput>& out) {
  if (c == kCr) {
    Echo(c, out);
    EndLine(out);
  } else if (c == kBackspace) {
    Echo(c, out);
    if (!line_.empty()) line_.pop_back();
  } else if (c >= kFirstPrintable || static_cast<unsigned char>(c) >= 0x80) {
    // Bytes past the limit are neither kept nor echoed; the CR that ends the line brings ERROR.
    if (line_.size() >= kMaxLineLength) {
      line_overflow_ = true;
      return;
    }
    Echo(c, out);
    line_.push_back(c);
  }
  // LF and other control characters are not part of a command line.
}

void AtSession::EndLine(std::vector<SessionOutput>& out) {
  const std::string line = std::move(line_);
  const bool overflow = line_overflow_;
  line_.clear();
  line_overflow_ = false;
  if (!overflow && !IsCommandLine(line)) return;  // noise between commands gets no answer
  // With drop_after 3, three lines are answered and the fourth sets the drop with no answer.
  if (drop_after_ > 0 && lines_answered_ >= drop_after_) {
    drop_requested_ = true;
    return;
  }
  ++lines_answered_;
  Answer(overflow ? ErrorReply() : RunGsmCommandLine(modem_, line), out);
}

void AtSession::TakePduByte(char c, std::vector<SessionOutput>& out) {
  // Ctrl-Z and ESC are not echoed; CR, LF and spaces are dropped without echo.
  if (c == kCtrlZ) {
    const std::string pdu = std::move(pdu_);
    pdu_.clear();
    Answer(modem_.FinishPdu(pdu), out);
  } else if (c == kEsc) {
    pdu_.clear();
    Answer(modem_.CancelPdu(), out);
  } else if (c != kCr && c != kLf && c != ' ') {
    // A PDU cut at the limit is longer than any AT+CMGS length, so it is refused.
    Echo(c, out);
    if (pdu_.size() < kMaxPduLength) pdu_.push_back(c);
  }
}
