// The database an administration command works on: the data source and user of its options,
// the password from the environment or a prompt.
#pragma once

#include <memory>
#include <ostream>

#include "db/db_connection.h"
#include "gateway/admin/admin_options.h"

/// Connects to the configuration database of --dsn (default "Telvane3") as --user, checking
/// its version. Nothing, with the reason on `err`, when that fails.
std::unique_ptr<DbConnection> ConnectForAdministration(const AdminOptions& options,
                                                       std::ostream& err);
