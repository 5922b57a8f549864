// How the administration commands report what the database did.
#pragma once

#include <ostream>
#include <string>

#include "configdb/record_save.h"
#include "db/db_error.h"

/// Writes "`what`:" and the database's error report to `err`; returns the failure exit code.
int ReportDatabaseFailure(std::ostream& err, const std::string& what, const DbError& error);

/// The outcome of a save: `done` on `out` when saved, else the clash or, after "`failed`:",
/// the database's error report on `err`. Returns the exit code.
int ReportSave(SaveResult result, const DbError& error, const std::string& done,
               const std::string& failed, std::ostream& out, std::ostream& err);
