/*
 * Maps the terminal reader's three outcomes to this program's error texts, with the length limit
 * fixed at kMaxArgumentLength; an empty result means success.
 */
#include "push/password_prompt.h"

#include "platform/terminal_password.h"
#include "push/push_options.h"

std::string ReadPasswordFromTerminal(int in_fd, int out_fd, std::string* password) {
  switch (ReadPasswordFromTerminal(in_fd, out_fd, kMaxArgumentLength, password)) {
    case PasswordRead::kRead:
      return {};
    case PasswordRead::kNotATerminal:
      return std::string(kNoTerminalPasswordText);
    case PasswordRead::kReadFailed:
      break;
  }
  return "The password could not be read from the terminal.";
}
