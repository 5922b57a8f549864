// Typing the password at the console without echo.
#pragma once

#include <string>
#include <string_view>

/// Shown when the password is to be typed but standard input is no terminal.
inline constexpr std::string_view kNoTerminalPasswordText =
    "The password cannot be typed: standard input is not a terminal. Give it with /P=password.";

/// Reads a password from the terminal `in_fd` with line input and echo off, one character
/// at a time: every character but carriage return (backspace included) is kept, at most
/// 259 of them, and answered with '*' on `out_fd`; carriage return (or line feed) ends the
/// input, then a line end is written. The terminal settings are restored afterwards.
/// Returns an empty string with the password in `*password`, or the error text when
/// `in_fd` is not a terminal or cannot be read.
std::string ReadPasswordFromTerminal(int in_fd, int out_fd, std::string* password);
