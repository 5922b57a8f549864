// The schema version check every program makes before it uses the configuration database.
#pragma once

#include <memory>
#include <string>

#include "db/db_connection.h"

/// Refusal of a database whose schema version differs from the program's.
inline constexpr const char* kVersionMismatchText = "Несовместимость версии БД и TELVANE сервера.";

/// Reads the "DATABASE" version row (trimmed) into `*version`. False with the reason in
/// `*error` when the row or its table is missing.
bool ReadDatabaseVersion(DbConnection& connection, std::string* version, DbError* error);

/// Opens `settings` and checks that the schema version equals `expected_version`. Returns
/// the connection, or nullptr with the reason (the version text on a mismatch) in `*error`.
std::unique_ptr<DbConnection> ConnectToConfiguration(const ConnectionSettings& settings,
                                                     const std::string& expected_version,
                                                     DbError* error);
