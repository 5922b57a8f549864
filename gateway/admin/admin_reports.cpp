/*
 * Turns a database outcome into text on out or err and an exit code.
 */
#include "gateway/admin/admin_reports.h"

#include "platform/exit_codes.h"

int ReportDatabaseFailure(std::ostream& err, const std::string& what, const DbError& error) {
  err << what << ":\n" << DatabaseErrorText(error) << "\n";
  return kExitFailure;
}

int ReportSave(SaveResult result, const DbError& error, const std::string& done,
               const std::string& failed, std::ostream& out, std::ostream& err) {
  switch (result) {
    case SaveResult::kSaved:
      out << done;
      return kExitOk;
    // A clash is reported by the database's own text alone, without the failed heading.
    case SaveResult::kClash:
      err << DatabaseErrorText(error) << "\n";
      return kExitFailure;
    // kFailed leaves the switch for the general report headed by failed.
    case SaveResult::kFailed:
      break;
  }
  return ReportDatabaseFailure(err, failed, error);
}
