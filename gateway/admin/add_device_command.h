// add-device: a device as the configuration utility adds it.
#pragma once

#include <ostream>

#include "db/db_connection.h"
#include "gateway/admin/admin_options.h"

/// Adds the device --name with the agent --clsid and its configuration --config: the thread,
/// one module position per module the agent reports (the first in use) and that module in
/// the default rules. Returns the exit code.
int AddDevice(DbConnection& db, const AdminOptions& options, std::ostream& out, std::ostream& err);
