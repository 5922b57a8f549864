/*
 * Holds one configuration-database connection and replaces it only after a new one opens and
 * passes the schema version check.
 */
#include "configdb/setup_database.h"

#include "db/database_version.h"

SetupDatabase::SetupDatabase(FileVersion program_version) : program_version_(program_version) {}

bool SetupDatabase::Connect(const ConnectionSettings& settings, DbError* error) {
  auto candidate =
      ConnectToConfiguration(settings, DatabaseVersionOf(program_version_), error);
  if (!candidate) return false;
  connection_ = std::move(candidate);
  return true;
}
