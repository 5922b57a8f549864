// Typing a password at the console without echo.
#pragma once

#include <cstddef>
#include <string>

enum class PasswordRead { kRead, kNotATerminal, kReadFailed };

/// Reads a password from the terminal `in_fd` with line input and echo off, one character
/// at a time: every character but carriage return (backspace included) is kept, at most
/// `max_length` of them, and answered with '*' on `out_fd`; carriage return (or line feed)
/// ends the input, then a line end is written. The terminal settings are restored
/// afterwards. `*password` is set only when the result is kRead.
PasswordRead ReadPasswordFromTerminal(int in_fd, int out_fd, std::size_t max_length,
                                      std::string* password);
