// TelvanePush: submits messages to the gateway service and shows or clears the user's queue.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/module_path.h"
#include "push/bounded_file.h"
#include "push/console_output.h"
#include "push/message_source.h"
#include "push/message_splitter.h"
#include "push/password_prompt.h"
#include "push/push_conversation.h"
#include "push/push_options.h"
#include "push/push_texts.h"
#include "push/socket_layer.h"

namespace {

constexpr std::size_t kMaxIniFileBytes = 64 * 1024;

// A bare program name says nothing about where the program lives; its own folder does.
std::string IniPath(std::string_view argv0) {
  // A path containing '/' already leads to the program, so only its extension changes. A bare name
  // is first joined to the running program's folder, so the ini file is looked for beside the
  // program.
  if (argv0.find('/') != std::string_view::npos) return IniPathFor(argv0);
  return IniPathFor((ProgramPath().parent_path() / std::string(argv0)).string());
}

void ApplyIniFile(std::string_view argv0, PushOptions& options) {
  FileHead head;
  // A missing or unreadable ini file is no error: the defaults stand.
  if (SUCCEEDED(ReadFileHead(IniPath(argv0), kMaxIniFileBytes, &head))) ApplyIniText(head.bytes, options);
}

bool AskPassword(PushOptions& options) {
  std::fputs(kPasswordPromptText.data(), stdout);
  std::fflush(stdout);
  const std::string error = ReadPasswordFromTerminal(STDIN_FILENO, STDOUT_FILENO, &options.password);
  if (error.empty()) return true;
  std::fputs("\n", stdout);
  PrintErrorLine(stdout, WideFromTerminal(error));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Lets the C library's multibyte conversions follow the charset of the environment.
  std::setlocale(LC_CTYPE, "");
  const std::string_view argv0 = argc > 0 ? argv[0] : "TelvanePush";
  std::fputs(BannerText(ProgramVersion()).c_str(), stdout);
  if (const DWORD error = StartSocketLayer(); error != 0) {
    PrintErrorLine(stdout, SocketLayerFailedText(error));
    return kExitSocketLibrary;
  }

  PushOptions options;
  // Ini values go in first so that switches on the command line override them.
  ApplyIniFile(argv0, options);
  // Drops the program name; min keeps the range empty when argc is 0.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  // A rejected command line, the help command included, prints the help and exits with the usage
  // code.
  if (!ApplyCommandLine(args, options)) {
    PrintColoured(stdout, HelpText(), ConsoleColour::kBrightWhite);
    return kExitUsageOrInput;
  }
  std::fputs(SummaryText(options).c_str(), stdout);
  // A password beginning with '?', as a bare /P switch leaves it, is replaced by one typed at the
  // console.
  if (NeedsPasswordPrompt(options) && !AskPassword(options)) return kExitUsageOrInput;

  CSMSList built;
  if (const std::u16string error = BuildMessages(options, built); !error.empty()) {
    PrintErrorLine(stdout, error);
    return kExitUsageOrInput;
  }
  CSMSList list;
  SplitMessages(built, list);
  // The user name and password go on the split list because that is the list sent; SplitMessages
  // leaves the header of its output alone.
  list.username = WideFromTerminal(options.user);
  list.usercode = WideFromTerminal(options.password);
  return Converse(options, list, stdout, EventWait(options));
}
