// The gateway's own tables beside the configuration: the outgoing queue, the received
// messages with their deliveries to users, and the submit table other applications fill.
#pragma once

#include <string>
#include <vector>

#include "db/db_connection.h"

/// The CREATE TABLE and CREATE INDEX statements of the message tables for `engine`; like the
/// configuration's, they differ between engines only in the keys the database assigns.
std::vector<std::string> MessageSchemaStatements(DbEngine engine);
