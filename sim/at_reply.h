// Answers of an AT device and their V1 text: information lines, then a final result
// code ("OK", "ERROR", "+CME ERROR: n", "+CMS ERROR: n"), or the "> " prompt.
#pragma once

#include <string>
#include <vector>

/// How an answer ends.
enum class AtFinal { kOk, kError, kCmeError, kCmsError, kPrompt, kSilent };

/// Error numbers of the +CME ERROR and +CMS ERROR reports the simulator gives.
inline constexpr int kCmeOperationNotSupported = 4;
inline constexpr int kCmsOperationNotAllowed = 302;
inline constexpr int kCmsInvalidPduParameter = 304;
inline constexpr int kCmsInvalidMemoryIndex = 321;
inline constexpr int kCmsMemoryFull = 322;
inline constexpr int kCmsUnknownError = 500;

/// One command's answer.
struct AtReply {
  std::vector<std::string> lines;  // information lines, in order
  AtFinal final = AtFinal::kOk;
  int code = 0;  // the number of a +CME/+CMS ERROR
};

/// "OK" after `lines`.
AtReply OkReply(std::vector<std::string> lines = {});
/// A plain "ERROR".
AtReply ErrorReply();
/// "+CME ERROR: code" (a plain "ERROR" while numeric reports are off).
AtReply CmeErrorReply(int code);
/// "+CMS ERROR: code" (a plain "ERROR" while numeric reports are off).
AtReply CmsErrorReply(int code);
/// The "> " prompt for a PDU.
AtReply PromptReply();
/// No answer at all.
AtReply SilentReply();

/// The V1 text of `reply`: CR LF, the information lines joined by CR LF, CR LF, then the
/// final result code between CR LF pairs; the prompt is CR LF "> ". Error reports carry
/// their number only when `cmee` is not 0.
std::string RenderReply(const AtReply& reply, int cmee);
