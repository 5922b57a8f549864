/*
 * Builds the sender's printed texts: version, banner, help, run summary, error messages and one
 * stat line per queue entry. The narrow texts are returned as they are. The UTF-16 ones join ASCII
 * pieces, widened by Ascii, with fields taken from options or messages. FormatStatEntry only
 * chooses the state text and the error flag for one message, and leaves the printing and the
 * choice of stream to its caller.
 */
#include "push/push_texts.h"

#include <array>
#include <cstdio>
#include <string>

#include "core/printable_text.h"

namespace {

// Each line begins with its own newline, and the last adds a second one, so joining them in order
// gives the help text with a blank line at its end. The array size must match the count of
// entries: 28 now.
constexpr std::array<std::string_view, 28> kHelpLines{
    "\n Syntax:",
    "\n",
    "\n  TelvanePush.exe message [options] Phone_Number[,...] Message text",
    "\n  TelvanePush.exe file    [options] Phone_Number[,...] File_Name",
    "\n  TelvanePush.exe batch   [options] Batch_File_Name",
    "\n  TelvanePush.exe stat    [options] ",
    "\n  TelvanePush.exe clear   [options] ",
    "\n",
    "\n Command:",
    "\n",
    "\n  message  - send a message",
    "\n  file     - send a file ",
    "\n  batch    - send a batch file",
    "\n  stat     - recieve query status",
    "\n  clear    - clean the queue a sending messages",
    "\n",
    "\n Options:",
    "\n",
    "\n  /Server=server_address[:server_port]",
    "\n  /User=user_name",
    "\n  /Password[=user_password]",
    "\n",
    "\n Samples:",
    "\n",
    "\n  TelvanePush msg /S=localhost:20005 /U=sms /P +79999999999 \"Test message\"",
    "\n  TelvanePush file +79999999999 message.txt",
    "\n  TelvanePush batch subscription.csv",
    "\n\n",
};

// Copies each char into one char16_t, so only ASCII text, such as numbers and fixed English words,
// comes out right.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

// For example (2, 5, 0) gives "2.5", and (2, 5, 17) gives "2.5 b17".
std::string FormatVersion(unsigned major, unsigned minor, unsigned build) {
  std::string text = std::to_string(major) + "." + std::to_string(minor);
  if (build != 0) text += " b" + std::to_string(build);
  return text;
}

std::string ProgramVersion() {
  return FormatVersion(TELVANE_VERSION_MAJOR, TELVANE_VERSION_MINOR, TELVANE_VERSION_BUILD);
}

std::string BannerText(std::string_view version) {
  return "TelvanePush utility, version " + std::string(version) + "\n\n";
}

std::string HelpText() {
  std::string text;
  for (std::string_view line : kHelpLines) text += line;
  return text;
}

// The password is never part of the summary. With the default options and mode kStat the result is
// "  Mode   [STAT]\n  Server [localhost:20002]\n  User   [SMS]\n\n".
std::string SummaryText(const PushOptions& options) {
  return "  Mode   [" + std::string(ModeName(options.mode)) + "]\n" +
         "  Server [" + options.server + "]\n" +
         "  User   [" + options.user + "]\n\n";
}

std::u16string SocketLayerFailedText(unsigned error) {
  return Ascii("WinSock was not initiaalized. Error [" + std::to_string(error) + "].");
}

std::u16string FileNotOpenedText(std::u16string_view name) {
  return u"File '" + std::u16string(name) + u"' was not opened.";
}

std::u16string InvalidPhoneText(std::u16string_view phone) {
  return u"Phone number '" + PrintableText(phone) +
         u"' is not valid: only a leading '+' and digits are allowed, 16 characters at most.";
}

StatEntry FormatStatEntry(const CSMSMessage& message) {
  StatEntry entry;
  // The id is printed through an unsigned cast, so a negative id prints as a large number.
  entry.prefix = Ascii("ID:" + std::to_string(static_cast<unsigned>(message.id)) + " Phone:") +
                 message.phone + u" ";
  // Indexing by process is in range only because the condition below admits only 0 and 1.
  constexpr std::array<std::u16string_view, 2> kWaitingStates{u"IN QUERY...", u"PROCESSING..."};
  // Any process value outside 0 to 2 matches no branch and leaves an empty state with is_error
  // false.
  if (message.process == 0 || message.process == 1) {
    entry.state = kWaitingStates[static_cast<std::size_t>(message.process)];
  } else if (message.process == 2 && message.errcode == 0) {
    entry.state = u"SENDED";
  } else if (message.process == 2) {
    // Sixteen chars hold the eight hex digits of a 32-bit code plus the terminator. The unsigned
    // cast prints a negative HRESULT as its bit pattern, so 0xC9000009 prints as "ERROR
    // [0xC9000009] " followed by errmsg.
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "%X", static_cast<unsigned>(message.errcode));
    entry.state = Ascii("ERROR [0x" + std::string(code.data()) + "] ") + message.errmsg;
    entry.is_error = true;
  }
  return entry;
}
