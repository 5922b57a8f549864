/*
 * Builds AtReply values and renders them as the bytes a client sees. FinalText picks the result
 * code line, and RenderReply frames it and the information lines with CR LF.
 */
#include "sim/at_reply.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string FinalText(const AtReply& reply, int cmee) {
  switch (reply.final) {
    case AtFinal::kOk: return "OK";
    case AtFinal::kCmeError:
      // Any nonzero cmee, 1 or 2, gives the numbered report; with 0, both error kinds turn into a
      // plain "ERROR".
      return cmee != 0 ? "+CME ERROR: " + std::to_string(reply.code) : "ERROR";
    case AtFinal::kCmsError:
      return cmee != 0 ? "+CMS ERROR: " + std::to_string(reply.code) : "ERROR";
    default: return "ERROR";
  }
}

}  // namespace

AtReply OkReply(std::vector<std::string> lines) { return {std::move(lines), AtFinal::kOk, 0}; }
AtReply ErrorReply() { return {{}, AtFinal::kError, 0}; }
AtReply CmeErrorReply(int code) { return {{}, AtFinal::kCmeError, code}; }
AtReply CmsErrorReply(int code) { return {{}, AtFinal::kCmsError, code}; }
AtReply PromptReply() { return {{}, AtFinal::kPrompt, 0}; }
AtReply SilentReply() { return {{}, AtFinal::kSilent, 0}; }

std::string RenderReply(const AtReply& reply, int cmee) {
  if (reply.final == AtFinal::kSilent) return {};
  std::string text;
  if (!reply.lines.empty()) {
    text += kCrLf;
    for (std::size_t i = 0; i < reply.lines.size(); ++i) {
      if (i > 0) text += kCrLf;
      text += reply.lines[i];
    }
    text += kCrLf;
  }
  // The prompt has no final result code, so with no lines the text is just CR LF "> ". Otherwise
  // one line "+CSQ: 20,99" with kOk renders as "\r\n+CSQ: 20,99\r\n\r\nOK\r\n".
  if (reply.final == AtFinal::kPrompt) return text + "\r\n> ";
  text += kCrLf;
  text += FinalText(reply, cmee);
  text += kCrLf;
  return text;
}
