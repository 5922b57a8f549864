// set-param: one parameter of a service thread.
#pragma once

#include <ostream>

#include "db/db_connection.h"
#include "gateway/admin/admin_options.h"

/// Sets the parameter --name of thread --thread to --value, as the configuration utility
/// does. Returns the exit code; a thread that is not a positive number is wrong usage.
int SetParam(DbConnection& db, const AdminOptions& options, std::ostream& out, std::ostream& err);
