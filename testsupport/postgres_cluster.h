// A throwaway PostgreSQL server for tests: its own temporary folder, 127.0.0.1 and a free
// port, the "postgres" user without a password, stopped by its destructor.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace telvane::test {

class OrphanGuard;

class PostgresCluster {
 public:
  /// Creates a cluster with the newest installed server and starts it; throws
  /// std::runtime_error (with the server log's tail where there is one) when it cannot.
  PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;
  /// Stops the server and removes its folder.
  ~PostgresCluster();

  /// The cluster this test process shares, started on first use and stopped at exit.
  static PostgresCluster& Shared();

  /// Creates an empty database with a name not used before in this cluster; returns the name.
  std::string CreateDatabase();
  /// Drops database `name`, closing any connection still open to it.
  void DropDatabase(const std::string& name);

  /// The TCP port the server listens on.
  std::uint16_t Port() const { return port_; }
  /// The address the server listens on: "127.0.0.1".
  std::string Host() const;
  /// The user to connect as, trusted without a password: "postgres".
  std::string User() const;

 private:
  enum class StartOutcome { kReady, kPortTaken };

  std::string Program(const char* name) const;
  std::string DataDir() const;
  std::string LogPath() const;
  std::vector<std::string> ClientArgs() const;
  void InitDb();
  void WriteSettings() const;
  void Start();
  StartOutcome WaitUntilReady() const;
  bool AcceptsConnections() const;
  std::string LogTail() const;
  pid_t ServerPid() const;
  void Stop() noexcept;

  std::filesystem::path bin_;
  std::filesystem::path folder_;
  std::uint16_t port_ = 0;
  pid_t owner_;
  std::unique_ptr<OrphanGuard> guard_;
  std::atomic<unsigned> databases_made_{0};
};

}  // namespace telvane::test
