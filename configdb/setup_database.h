// The configuration utility's one connection to the gateway's configuration database.
#pragma once

#include <memory>
#include <string>

#include "db/db_connection.h"
#include "db/file_version.h"

class SetupDatabase {
 public:
  /// Starts without a connection; the program version is the one the schema must match.
  explicit SetupDatabase(FileVersion program_version = ProgramFileVersion());

  /// Opens `settings` and checks the schema version ("%u.%u" from the first and third
  /// numbers of the program version). On success the new connection replaces the current
  /// one; on any failure the current one stays in use and `*error` holds the reason for the
  /// database error report. Returns whether the new connection was taken.
  bool Connect(const ConnectionSettings& settings, DbError* error);

  /// Whether a connection is open.
  bool IsConnected() const { return connection_ != nullptr; }

  /// The current connection; only valid while IsConnected().
  DbConnection& Connection() { return *connection_; }

 private:
  FileVersion program_version_;
  std::unique_ptr<DbConnection> connection_;
};
