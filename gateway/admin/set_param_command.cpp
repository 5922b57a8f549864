/*
 * Checks that --thread is a positive decimal that fits in 32 bits, then sets one thread parameter
 * inside a database transaction and prints the result. --thread, --name and --value are looked up
 * with find and no end check, so the options must already hold all three.
 */
#include "gateway/admin/set_param_command.h"

#include <cstdint>
#include <cstdlib>

#include "configdb/thread_parameters.h"
#include "gateway/admin/admin_reports.h"
#include "platform/exit_codes.h"

int SetParam(DbConnection& db, const AdminOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& thread_text = options.find("thread")->second;
  char* end = nullptr;
  const long thread = std::strtol(thread_text.c_str(), &end, 10);
  // Empty text, trailing characters ("4x" leaves end at 'x'), zero, negatives and values over
  // INT32_MAX are rejected, so the cast below cannot truncate.
  if (thread_text.empty() || *end != '\0' || thread <= 0 || thread > INT32_MAX) {
    err << "The thread must be a positive number, not \"" << thread_text << "\".\n";
    return kExitUsage;
  }
  const std::string& name = options.find("name")->second;
  const std::string& value = options.find("value")->second;
  DbError error;
  const bool set = db.InTransaction(
      [&](DbError* failure) {
        return SetThreadParameter(db, static_cast<int32_t>(thread), name, value, failure);
      },
      &error);
  // A failure inside the lambda, such as an unknown name or a value of the wrong kind, comes out
  // here as exit 1.
  if (!set) return ReportDatabaseFailure(err, "The parameter was not set", error);
  out << "Thread " << thread << ": " << name << " = " << value
      << " (the service uses it after its next start).\n";
  return kExitOk;
}
