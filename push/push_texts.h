// The sender's own texts: banner, help, run summary, stat lines and exit codes.
#pragma once

#include <string>
#include <string_view>

#include "core/sms_message.h"
#include "push/push_options.h"

inline constexpr int kExitDone = 0;              // after any conversation with the service
inline constexpr int kExitUsageOrInput = 1;      // help shown, or the input could not be read
inline constexpr int kExitSocketLibrary = 1005;  // the socket library could not be started

inline constexpr std::string_view kTimeoutText = "Timeout. The server connection was closed.";
inline constexpr std::string_view kUnreachableText =
    "SMS Server unreachable. Check IP-address or hostname or service port.";
inline constexpr std::string_view kQueryEmptyText = "The query is empty.";
inline constexpr std::string_view kClearQueryText = "Clear query...";
inline constexpr std::string_view kConfirmedText = "OK\n";
inline constexpr std::string_view kPasswordPromptText = "  Enter password: ";

/// "major.minor bbuild", or "major.minor" when `build` is 0.
std::string FormatVersion(unsigned major, unsigned minor, unsigned build);

/// The version of this program, formatted by FormatVersion.
std::string ProgramVersion();

/// "TelvanePush utility, version <version>\n\n".
std::string BannerText(std::string_view version);

/// The help text, all its lines joined.
std::string HelpText();

/// The run summary: mode name, server as typed and user, as printed before the work starts.
std::string SummaryText(const PushOptions& options);

/// "WinSock was not initiaalized. Error [<error>]."
std::u16string SocketLayerFailedText(unsigned error);

/// "File '<name>' was not opened."
std::u16string FileNotOpenedText(std::u16string_view name);

/// "Phone number '<phone>' is not valid: ...", the phone in its printable form
/// (core/printable_text.h), so that the one line stays one line.
std::u16string InvalidPhoneText(std::u16string_view phone);

/// One queue entry of a stat reply: `prefix` "ID:<id> Phone:<phone> ", `state` its state
/// text, `is_error` when the state is to be printed as an error line.
struct StatEntry {
  std::u16string prefix;
  std::u16string state;
  bool is_error = false;
};

/// The queue entry for `message`: "IN QUERY..." (process 0), "PROCESSING..." (1), "SENDED"
/// (2 without error) or "ERROR [0x<code>] <errmsg>" (2 with a non-zero code); an empty
/// state for any other process value.
StatEntry FormatStatEntry(const CSMSMessage& message);
