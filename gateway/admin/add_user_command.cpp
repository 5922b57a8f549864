/*
 * Adds a client user. It reads the password from a no-echo prompt or the first line of standard
 * input, saves the record with SaveUser, and reports through ReportSave.
 */
#include "gateway/admin/add_user_command.h"

#include <unistd.h>

#include <iostream>

#include "configdb/user_store.h"
#include "gateway/admin/admin_reports.h"
#include "gateway/admin/password_prompt.h"
#include "platform/exit_codes.h"

namespace {

// Scripts pipe the password in; a person types it without echo.
std::string ReadNewPassword(std::string* password) {
  // At a terminal the password is asked for without echo; a non-empty return from AskPassword is
  // the failure text.
  if (::isatty(STDIN_FILENO)) return AskPassword("Password: ", password);
  std::getline(std::cin, *password);
  // A piped line that ends in CRLF would otherwise keep the carriage return inside the password.
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return {};
}

}  // namespace

int AddUser(DbConnection& db, const AdminOptions& options, std::ostream& out, std::ostream& err) {
  UserRecord user;
  user.name = options.find("name")->second;
  if (const std::string failure = ReadNewPassword(&user.password); !failure.empty()) {
    err << failure << "\n";
    return kExitFailure;
  }
  // SaveUser fills id with the new user's ID for the success message.
  int id = 0;
  DbError error;
  const SaveResult result = SaveUser(db, 0, user, &id, &error);
  return ReportSave(result, error,
                    "Added user \"" + user.name + "\" (ID " + std::to_string(id) + ").\n",
                    "The user was not added", out, err);
}
