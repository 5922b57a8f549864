#include "testsupport/odbc_test_environment.h"

#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "testsupport/postgres_cluster.h"

namespace telvane::test {
namespace {

constexpr const char* kSqliteDriver = "SQLite3";
constexpr const char* kPostgresDriver = "PostgreSQL Unicode";
constexpr const char* kSqliteBusyTimeoutMs = "5000";
constexpr const char* kSqliteJournal = "WAL";
constexpr const char* kOdbcIniName = "odbc.ini";
constexpr const char* kDriversFileName = "odbcinst.ini";
constexpr const char* kSystemDriversFile = "/etc/odbcinst.ini";

// The system's driver list with the drivers' communication logs switched off: Debian's
// PostgreSQL entry sets CommLog=1, which leaves a log file in /tmp for every test program.
void CopyDriversWithoutLogs(const std::filesystem::path& target) {
  std::ifstream in(kSystemDriversFile);
  std::ofstream out(target);
  for (std::string line; std::getline(in, line);) {
    out << (line.rfind("CommLog=", 0) == 0 ? "CommLog=0" : line) << '\n';
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + target.string());
}

// The driver manager reads the system folder's path once per process, so the driver list
// lives as long as the process and every environment of it shares the one folder.
void UseDriversWithoutLogs() {
  static TempDir folder;
  static const bool copied = [] {
    CopyDriversWithoutLogs(folder / kDriversFileName);
    ::setenv("ODBCSYSINI", folder.path().c_str(), 1);
    return true;
  }();
  (void)copied;
}

}  // namespace

OdbcTestEnvironment::OdbcTestEnvironment()
    : odbcini_("ODBCINI", (folder_ / kOdbcIniName).string()), home_("HOME", folder_.path().string()) {
  UseDriversWithoutLogs();
  std::ofstream created(OdbcIniPath());
  if (!created) throw std::runtime_error("cannot create " + OdbcIniPath());
}

std::string OdbcTestEnvironment::AddSqliteDataSource(const std::string& name, const std::string& file) {
  const std::array<Entry, 4> entries{{{"Driver", kSqliteDriver},
                                      {"Database", file},
                                      {"Timeout", kSqliteBusyTimeoutMs},
                                      {"JournalMode", kSqliteJournal}}};
  AddSection(name, entries);
  return name;
}

std::string OdbcTestEnvironment::AddPostgresDataSource(const std::string& name, const PostgresCluster& cluster,
                                                       const std::string& database) {
  // The driver's defaults already bind booleans, doubles, timestamps and long texts the way
  // the shared SQL needs, so the section names only where to connect.
  const std::array<Entry, 6> entries{{{"Driver", kPostgresDriver},
                                      {"Servername", cluster.Host()},
                                      {"Port", std::to_string(cluster.Port())},
                                      {"Database", database},
                                      {"Username", cluster.User()},
                                      {"Password", ""}}};
  AddSection(name, entries);
  return name;
}

std::string OdbcTestEnvironment::OdbcIniPath() const { return (folder_ / kOdbcIniName).string(); }

void OdbcTestEnvironment::AddSection(const std::string& name, std::span<const Entry> entries) {
  std::ofstream ini(OdbcIniPath(), std::ios::app);
  ini << '[' << name << "]\n";
  for (const auto& [key, value] : entries) ini << key << '=' << value << '\n';
  ini << '\n';
  if (!ini.flush()) throw std::runtime_error("cannot write " + OdbcIniPath());
}

}  // namespace telvane::test
