// One open connection to an ODBC data source, owned by the thread that opened it (Qt SQL
// connections must not cross threads).
#pragma once

#include <QSqlDatabase>
#include <functional>
#include <memory>
#include <string>

#include "db/db_error.h"

struct ConnectionSettings {
  std::string data_source = "Telvane3";  // a data source name, or a string holding DRIVER=
  std::string user;
  std::string password;
};

enum class DbEngine { SQLite, PostgreSQL, Other };

class DbConnection {
 public:
  /// Opens `settings.data_source` with the user and password and no login prompt. Returns
  /// nullptr with the reason in `*error` when the data source is missing or refuses.
  static std::unique_ptr<DbConnection> Open(const ConnectionSettings& settings, DbError* error);

  DbConnection(const DbConnection&) = delete;
  DbConnection& operator=(const DbConnection&) = delete;
  ~DbConnection();

  QSqlDatabase& Database() { return database_; }
  DbEngine Engine() const { return engine_; }
  const std::string& DataSource() const { return data_source_; }

  /// Runs `work` in one transaction: commits when it returns true, rolls back everything it
  /// did when it returns false or throws. Returns false with the reason in `*error` when the
  /// work or the commit failed.
  bool InTransaction(const std::function<bool(DbError*)>& work, DbError* error);

 private:
  DbConnection(QSqlDatabase database, std::string connection_name, std::string data_source);
  bool Begin(DbError* error);
  bool Commit(DbError* error);
  void Rollback();

  QSqlDatabase database_;
  std::string connection_name_;
  std::string data_source_;
  DbEngine engine_ = DbEngine::Other;
};
