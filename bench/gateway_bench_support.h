// What the gateway benchmarks share: a fresh configuration database made the way init-db
// makes it, and the figures read from the running process (resident memory, CPU time).
#pragma once

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/db_connection.h"
#include "db/file_version.h"
#include "db/sql_query.h"
#include "gateway/admin/init_db.h"
#include "testsupport/odbc_test_environment.h"
#include "testsupport/postgres_cluster.h"
#include "testsupport/temp_dir.h"

namespace gateway_bench {

/// The password of the database's administrator (user 1).
inline constexpr char kAdminPassword[] = "bench";

/// Hands freed heap pages back to the system, so that a following ResidentKiB counts only
/// memory still held.
inline void ReleaseFreedHeap() { ::malloc_trim(0); }

/// A "Name:   1234 kB" figure of /proc/self/status in KiB; 0 when it cannot be read.
inline long ProcessStatusKiB(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stol(line.substr(line.find_first_of("0123456789")));
  }
  return 0;
}

/// The process's resident set (VmRSS) in KiB; 0 when /proc cannot be read.
inline long ResidentKiB() { return ProcessStatusKiB("VmRSS"); }

/// The process's peak resident set (VmHWM) in KiB, since it started or since the last
/// ResetPeakResident; 0 when /proc cannot be read.
inline long PeakResidentKiB() { return ProcessStatusKiB("VmHWM"); }

/// Lowers the peak resident set to the present one, so that a following PeakResidentKiB
/// covers only what came after (and not the benchmarks run before). False when the kernel
/// refused: the peak then stays the process's whole life's.
inline bool ResetPeakResident() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  clear_refs.flush();
  return static_cast<bool>(clear_refs);
}

/// Seconds of CPU (user and system) the whole process has used so far.
inline double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// Seconds of CPU the calling thread has used so far.
inline double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// Runs `statement`; throws std::runtime_error with the database's reason when it fails.
inline void Execute(DbConnection& db, std::string_view statement) {
  DbError error;
  if (!SqlQuery(db, statement).Exec(&error)) throw std::runtime_error(DatabaseErrorText(error));
}

/// The number `count_statement` ("SELECT COUNT(*) AS N ...") counts; throws on failure.
inline long long Count(DbConnection& db, std::string_view count_statement) {
  SqlQuery query(db, count_statement);
  DbError error;
  if (!query.Exec(&error) || !query.Next()) throw std::runtime_error(DatabaseErrorText(error));
  return query.Int64("N");
}

/// A configuration database with the gateway's message tables, behind a data source name of
/// its own (the driver manager keeps what it read of a name) in a private odbc.ini. On
/// PostgreSQL it lives in the process's shared throwaway cluster.
class BenchDatabase {
 public:
  /// Creates the database; throws std::runtime_error when it cannot.
  explicit BenchDatabase(DbEngine engine) {
    static std::atomic<int> made{0};
    const std::string name = "GatewayBench" + std::to_string(++made);
    if (engine == DbEngine::SQLite) {
      settings_ = {odbc_.AddSqliteDataSource(name, (dir_ / (name + ".db")).string()), "", ""};
    } else {
      auto& cluster = telvane::test::PostgresCluster::Shared();
      settings_ = {odbc_.AddPostgresDataSource(name, cluster, cluster.CreateDatabase()), cluster.User(), ""};
    }
    InitDbRequest request;
    request.connection = settings_;
    request.administrator_password = kAdminPassword;
    const InitDbResult made_db = InitializeConfigDatabase(request, DatabaseVersionOf(ProgramFileVersion()));
    if (made_db.outcome != InitDbOutcome::Created) throw std::runtime_error(DatabaseErrorText(made_db.error));
    DbError error;
    db_ = DbConnection::Open(settings_, &error);
    if (!db_) throw std::runtime_error(DatabaseErrorText(error));
  }

  /// What reaches the database, for the gateway's own connections.
  const ConnectionSettings& Settings() const { return settings_; }
  /// The benchmark's own connection.
  DbConnection& Db() { return *db_; }
  /// A private folder that lives as long as the database.
  const TempDir& Folder() const { return dir_; }

 private:
  TempDir dir_;
  telvane::test::OdbcTestEnvironment odbc_;
  ConnectionSettings settings_;
  std::unique_ptr<DbConnection> db_;
};

}  // namespace gateway_bench
