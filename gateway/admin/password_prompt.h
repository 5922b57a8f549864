// Asking the administrator for passwords: the database password and the passwords of new
// accounts, typed at the terminal without echo.
#pragma once

#include <string>
#include <string_view>

#include "db/db_connection.h"

/// Shows `prompt` on standard output and reads the password typed at the terminal on standard
/// input, without echo. Returns an empty string, or the error text.
std::string AskPassword(std::string_view prompt, std::string* password);

/// Sets `connection`'s password from TELVANE_DB_PASSWORD when that is set, else from a prompt
/// when a user is named and standard input is a terminal; otherwise the data source's own
/// password stays in use. Returns an empty string, or the error text.
std::string ReadDatabasePassword(ConnectionSettings* connection);
