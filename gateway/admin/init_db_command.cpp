/*
 * Runs the init-db command. It parses the options, reads the database user's password and then the
 * administrator's, and calls InitializeConfigDatabase at the version derived from the program's
 * file version. Usage errors return the usage exit code before any password is read. Password and
 * database failures return the failure code. The administrator's password is printed only when it
 * was generated, and then only once.
 */
#include "gateway/admin/init_db_command.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "db/db_error.h"
#include "db/file_version.h"
#include "gateway/admin/init_db.h"
#include "gateway/admin/password_prompt.h"
#include "gateway/daemon/gateway_settings.h"
#include "platform/exit_codes.h"

// The help text of init-db, with the name of the password variable spliced in from
// kDatabasePasswordVariable.
const std::string kInitDbUsage =
    std::string(
        "Usage: TelvaneGateway init-db [--dsn NAME] [--user NAME] [--sqlite FILE]\n"
        "                              [--admin-password-file FILE]\n"
        "Creates the configuration database of data source NAME (default \"Telvane3\").\n"
        "  --sqlite FILE   create the SQLite file FILE and register NAME for it in odbc.ini\n"
        "  --user NAME     database user; the password comes from ") +
    kDatabasePasswordVariable +
    " or a prompt\n"
    "  --admin-password-file FILE\n"
    "                  the password of the administrator \"SMS\" is the first line of FILE;\n"
    "                  without it the password is asked for, or generated and shown once\n";

namespace {

// The same limit that the error text in ReadAdministratorPassword states.
constexpr std::size_t kMaxPasswordLength = 50;

// The request for InitializeConfigDatabase plus the file that holds the administrator's password,
// which is not part of the request.
struct InitDbOptions {
  InitDbRequest request;
  std::optional<std::string> admin_password_file;
};

// Fills `options` from `args`; returns the usage error, or an empty string.
std::string ParseOptions(const std::vector<std::string>& args, InitDbOptions* options) {
  // Every option takes a value. The value is taken with ++i before the option word is matched, so
  // "--dsn" as the last word reports a missing value. A repeated option keeps its last value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (i + 1 >= args.size()) return "The option " + option + " needs a value.";
    const std::string& value = args[++i];
    if (option == "--dsn") {
      options->request.connection.data_source = value;
    } else if (option == "--user") {
      options->request.connection.user = value;
    } else if (option == "--sqlite") {
      // Made absolute so the path registered in odbc.ini does not depend on the current working
      // directory.
      options->request.sqlite_file = std::filesystem::absolute(value).string();
    } else if (option == "--admin-password-file") {
      options->admin_password_file = value;
    } else {
      return "Unknown option " + option + ".";
    }
  }
  // This catches an explicit empty --dsn value.
  if (options->request.connection.data_source.empty()) return "The data source name is empty.";
  return {};
}

std::string ReadAdministratorPassword(InitDbOptions* options) {
  std::string& password = options->request.administrator_password;
  // The file comes first, then the terminal prompt. With neither, as when input is piped and no
  // file is named, the password stays empty and one is generated.
  if (options->admin_password_file) {
    std::ifstream file(*options->admin_password_file);
    if (!file) return "Cannot read " + *options->admin_password_file + ".";
    std::getline(file, password);
    // A file with CRLF line ends would otherwise leave a carriage return in the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) return "The first line of " + *options->admin_password_file + " is empty.";
  } else if (::isatty(STDIN_FILENO)) {
    const std::string failure = AskPassword(
        "Password of the administrator account \"SMS\" (Enter: generate one): ", &password);
    if (!failure.empty()) return failure;
  }
  // Applies to passwords from the file and from the prompt; an empty one passes and is replaced
  // later by a generated one.
  if (password.size() > kMaxPasswordLength) {
    return "The administrator's password is longer than 50 characters.";
  }
  return {};
}

}  // namespace

int RunInitDbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  InitDbOptions options;
  if (const std::string usage = ParseOptions(args, &options); !usage.empty()) {
    err << usage << "\n" << kInitDbUsage;
    return kExitUsage;
  }
  // The database user's password is read first. The administrator's is read only if that worked,
  // so one failure never leads to a second prompt.
  std::string failure = ReadDatabasePassword(&options.request.connection);
  if (failure.empty()) failure = ReadAdministratorPassword(&options);
  if (!failure.empty()) {
    err << failure << "\n";
    return kExitFailure;
  }
  const std::string& source = options.request.connection.data_source;
  const InitDbResult result =
      InitializeConfigDatabase(options.request, DatabaseVersionOf(ProgramFileVersion()));
  switch (result.outcome) {
    case InitDbOutcome::Created:
      out << "Created the configuration database of data source \"" << source << "\" (version "
          << result.version << ").\n";
      // Only a generated password is printed; one taken from a file or the prompt is never echoed.
      if (!result.generated_password.empty()) {
        out << "The administrator account \"SMS\" has the password: " << result.generated_password
            << "\nKeep it now: it is not shown again.\n";
      }
      return kExitOk;
    case InitDbOutcome::AlreadyCurrent:
      out << "The configuration database of data source \"" << source
          << "\" already has version " << result.version << "; nothing was changed.\n";
      return kExitOk;
    // Failed leaves the switch for the error report below.
    case InitDbOutcome::Failed:
      break;
  }
  err << "The configuration database of data source \"" << source << "\" was not created:\n"
      << DatabaseErrorText(result.error) << "\n";
  return kExitFailure;
}
