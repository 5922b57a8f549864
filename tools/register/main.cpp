// TelvaneRegister: registers and unregisters plug-in libraries, and lists the registered
// agents and actions.
#include <clocale>
#include <iostream>
#include <string_view>

#include "tools/register/register_command.h"
#include "platform/exit_codes.h"

namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  TelvaneRegister LIBRARY       register the agents and actions of a plug-in library\n"
    "  TelvaneRegister /u LIBRARY    unregister them\n"
    "  TelvaneRegister /list         list the registered agents and actions\n"
    "\n"
    "The registry is the machine hive (TELVANE_MACHINE_REGISTRY relocates it).\n"
    "Exit codes: 0 done, 1 failed, 2 wrong usage.\n";

// Accepts both the slash spelling and the dash spelling of the same option.
bool IsOption(std::string_view arg, std::string_view slash, std::string_view dash) {
  return arg == slash || arg == dash;
}

int UsageError(std::string_view message) {
  // Unlike the other two tools, the reason here is followed by the whole usage text on standard
  // error.
  std::cerr << "TelvaneRegister: " << message << "\n" << kUsage;
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // One argument means help, list, or a library to register.
  if (argc == 2) {
    const std::string_view arg = argv[1];
    if (IsOption(arg, "/?", "--help") || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    }
    if (IsOption(arg, "/list", "--list")) return ListComponents(std::cout);
    // A short slash word with no further slash counts as a mistyped option, so "/x", "/help", "/u"
    // and even "/a.so" are rejected, while "/usr/lib/x.so" or "/plugin.so" go on as library paths.
    if (arg.starts_with('/') && arg.find('/', 1) == std::string_view::npos && arg.size() < 8)
      return UsageError("unknown option " + std::string(arg));
    return RunRegistration(arg, RegisterAction::Register, std::cout, std::cerr);
  }
  // Unregistering needs exactly two arguments; "/u" alone is caught by the one-argument branch as
  // an unknown option.
  if (argc == 3 && IsOption(argv[1], "/u", "--unregister"))
    return RunRegistration(argv[2], RegisterAction::Unregister, std::cout, std::cerr);
  // Every other count of arguments is a usage error.
  return UsageError(argc == 1 ? "no library given" : "wrong arguments");
}
