// TelvaneGateway: the gateway service and its administration commands.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/init_db_command.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: TelvaneGateway COMMAND [OPTIONS]\n"
    "Commands:\n"
    "  init-db   create the configuration database (init-db --help tells more)\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments the usage is printed with status 2; an explicit help request prints it with
  // status 0.
  if (args.empty() || args.front() == "--help" || args.front() == "help") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "init-db") {
    // Only a first argument of --help shows the command's own usage; any other arguments go to the
    // command untouched.
    if (!args.empty() && args.front() == "--help") {
      std::cout << kInitDbUsage;
      return 0;
    }
    return RunInitDbCommand(args, std::cout, std::cerr);
  }
  // An unknown command is reported on standard error and exits with 2, the same status as a
  // missing one.
  std::cerr << "Unknown command " << command << ".\n" << kUsage;
  return 2;
}
