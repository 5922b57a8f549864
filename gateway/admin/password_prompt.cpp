/*
 * Reads passwords for the administration commands. AskPassword writes the prompt and flushes it so
 * it shows before input is read, then reads at most kMaxTypedPassword characters from the
 * terminal. ReadDatabasePassword prefers the environment variable and prompts only when a user is
 * named and standard input is a terminal.
 */
#include "gateway/admin/password_prompt.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "gateway/daemon/gateway_settings.h"
#include "platform/terminal_password.h"

namespace {

// What the terminal reader keeps at most; each password's own limit is checked afterwards.
constexpr std::size_t kMaxTypedPassword = 255;

}  // namespace

std::string AskPassword(std::string_view prompt, std::string* password) {
  std::fwrite(prompt.data(), 1, prompt.size(), stdout);
  std::fflush(stdout);
  if (ReadPasswordFromTerminal(STDIN_FILENO, STDOUT_FILENO, kMaxTypedPassword, password) ==
      PasswordRead::kRead) {
    return {};
  }
  return "The password could not be read from the terminal.";
}

std::string ReadDatabasePassword(ConnectionSettings* connection) {
  if (const char* password = std::getenv(kDatabasePasswordVariable)) {
    connection->password = password;
    return {};
  }
  // With no user or no terminal, the password is left as it was.
  if (connection->user.empty() || !::isatty(STDIN_FILENO)) return {};
  return AskPassword("Database password of " + connection->user + ": ", &connection->password);
}
