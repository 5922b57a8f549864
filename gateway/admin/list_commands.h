// list-devices and list-queue: what the gateway has, for a look from the shell.
#pragma once

#include <ostream>

#include "db/db_connection.h"
#include "gateway/admin/admin_options.h"

/// One line per device (thread, name, on/off, module count, what the running service of the
/// settings file --config shows of it), then one indented line per module. Returns the exit
/// code.
int ListDevices(DbConnection& db, const AdminOptions& options, std::ostream& out, std::ostream& err);

/// One line per unfinished outgoing message, at most the first 1000. Returns the exit code.
int ListQueue(DbConnection& db, const AdminOptions& options, std::ostream& out, std::ostream& err);
