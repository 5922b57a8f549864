// add-user: a user account for the clients.
#pragma once

#include <ostream>

#include "db/db_connection.h"
#include "gateway/admin/admin_options.h"

/// Adds the user --name with the password typed at the terminal, or else the first line of
/// standard input. Returns the exit code.
int AddUser(DbConnection& db, const AdminOptions& options, std::ostream& out, std::ostream& err);
