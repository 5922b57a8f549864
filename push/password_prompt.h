// Typing TelvanePush's password at the console without echo.
#pragma once

#include <string>
#include <string_view>

/// Shown when the password is to be typed but standard input is no terminal.
inline constexpr std::string_view kNoTerminalPasswordText =
    "The password cannot be typed: standard input is not a terminal. Give it with /P=password.";

/// Reads the password from the terminal `in_fd` without echo, at most 259 characters, each
/// answered with '*' on `out_fd` (see platform/terminal_password.h). Returns an empty
/// string with the password in `*password`, or the error text when `in_fd` is not a
/// terminal or cannot be read.
std::string ReadPasswordFromTerminal(int in_fd, int out_fd, std::string* password);
