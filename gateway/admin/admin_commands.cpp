/*
 * Dispatches the administration commands by name. A fixed table pairs each command word with the
 * options it takes and the function that runs it. RunAdminCommand finds the entry and parses the
 * arguments against its option lists. Only after that does it connect to the database and call the
 * entry's function, so a usage error never opens a connection.
 */
#include "gateway/admin/admin_commands.h"

#include <algorithm>

#include "gateway/admin/add_device_command.h"
#include "gateway/admin/add_user_command.h"
#include "gateway/admin/admin_connection.h"
#include "gateway/admin/admin_options.h"
#include "gateway/admin/list_commands.h"
#include "gateway/admin/set_param_command.h"
#include "gateway/daemon/gateway_settings.h"
#include "platform/exit_codes.h"

// Built once at program start; the name of the password variable is spliced in from
// kDatabasePasswordVariable.
const std::string kAdminUsage =
    std::string(
        "  add-device --name NAME --clsid {CLASS-ID} --config TEXT [--dsn NAME]\n"
        "  add-user --name NAME [--dsn NAME]   (password from a prompt or standard input)\n"
        "  set-param --thread ID --name PARAM --value VALUE [--dsn NAME]\n"
        "  list-devices [--dsn NAME] [--config PATH]\n"
        "  list-queue [--dsn NAME]\n"
        "  Each of the five above also takes --user NAME, a database user whose password\n"
        "  comes from ") +
    kDatabasePasswordVariable + " or a prompt.\n";

namespace {

// One table row: the command word, its own required and optional options besides --dsn and --user,
// and the function that runs it on an open connection.
struct AdminCommand {
  std::string_view name;
  AdminOptionNames options;
  int (*run)(DbConnection&, const AdminOptions&, std::ostream& out, std::ostream& err);
};

const std::vector<AdminCommand>& Commands() {
  // A function-local static builds the table on first use. list-queue declares no options, so it
  // accepts only --dsn and --user.
  static const std::vector<AdminCommand> commands = {
      {"add-device", {{"name", "clsid", "config"}, {}}, AddDevice},
      {"add-user", {{"name"}, {}}, AddUser},
      {"set-param", {{"thread", "name", "value"}, {}}, SetParam},
      {"list-devices", {{}, {"config"}}, ListDevices},
      {"list-queue", {}, ListQueue},
  };
  return commands;
}

const AdminCommand* FindCommand(std::string_view name) {
  const auto& commands = Commands();
  const auto found = std::find_if(commands.begin(), commands.end(),
                                  [&](const AdminCommand& command) { return command.name == name; });
  // Returns a pointer into the static table, so it stays valid for the whole program; nullptr for
  // an unknown word.
  return found == commands.end() ? nullptr : &*found;
}

}  // namespace

bool IsAdminCommand(std::string_view command) { return FindCommand(command) != nullptr; }

int RunAdminCommand(std::string_view command, const std::vector<std::string>& args,
                    std::ostream& out, std::ostream& err) {
  // found is dereferenced without a check, so command must be a word IsAdminCommand accepts.
  const AdminCommand* found = FindCommand(command);
  AdminOptions options;
  if (const std::string usage = ParseAdminOptions(command, args, found->options, &options);
      !usage.empty()) {
    // Usage errors print the parser's one line and then the full usage, and return before any
    // connection is tried.
    err << usage << "\nUsage:\n" << kAdminUsage;
    return kExitUsage;
  }
  auto connection = ConnectForAdministration(options, err);
  // ConnectForAdministration has already written the reason to err.
  if (!connection) return kExitFailure;
  return found->run(*connection, options, out, err);
}
