#include "db/db_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <QSqlDriver>
#include <QVariant>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace {

std::string NextConnectionName() {
  static std::atomic<unsigned> counter{0};
  return "telvane-db-" + std::to_string(++counter);
}

// The engine behind the data source, from the driver manager's own answer, because the
// DDL differs in one place (keys the database assigns).
DbEngine EngineOf(QSqlDatabase& database) {
  const QVariant handle = database.driver()->handle();
  // Qt hands the ODBC connection handle over as an untyped pointer.
  if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void*>()) {
    return DbEngine::Other;
  }
  SQLHANDLE connection = *static_cast<const SQLHANDLE*>(handle.data());
  SQLCHAR name[128] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length))) {
    return DbEngine::Other;
  }
  const QString dbms = QString::fromLatin1(reinterpret_cast<const char*>(name)).toLower();
  if (dbms.contains("sqlite")) return DbEngine::SQLite;
  if (dbms.contains("postgres")) return DbEngine::PostgreSQL;
  return DbEngine::Other;
}

}  // namespace

std::unique_ptr<DbConnection> DbConnection::Open(const ConnectionSettings& settings,
                                                 DbError* error) {
  const std::string name = NextConnectionName();
  {
    QSqlDatabase database = QSqlDatabase::addDatabase("QODBC", QString::fromStdString(name));
    if (!database.isValid()) {
      *error = DbErrorFromText("The ODBC driver of Qt SQL (QODBC) is not installed.");
    } else {
      database.setDatabaseName(QString::fromStdString(settings.data_source));
      database.setConnectOptions("SQL_ATTR_LOGIN_TIMEOUT=10");
      if (database.open(QString::fromStdString(settings.user),
                        QString::fromStdString(settings.password))) {
        return std::unique_ptr<DbConnection>(
            new DbConnection(database, name, settings.data_source));
      }
      *error = DbErrorFromQt(database.lastError());
    }
  }
  QSqlDatabase::removeDatabase(QString::fromStdString(name));
  return nullptr;
}

DbConnection::DbConnection(QSqlDatabase database, std::string connection_name,
                           std::string data_source)
    : database_(std::move(database)),
      connection_name_(std::move(connection_name)),
      data_source_(std::move(data_source)) {
  engine_ = EngineOf(database_);
}

DbConnection::~DbConnection() {
  database_.close();
  database_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(QString::fromStdString(connection_name_));
}

namespace {

bool ExecOwnStatement(QSqlDatabase& database, const char* statement, DbError* error) {
  QSqlQuery query(database);
  if (query.exec(statement)) return true;
  *error = DbErrorFromQt(query.lastError());
  return false;
}

}  // namespace

bool DbConnection::Begin(DbError* error) {
  // SQLite: a deferred transaction that reads first and writes later cannot wait for
  // another writer (the busy timeout does not apply to that upgrade) and fails with
  // "database is locked". Taking the write lock at the start makes writers queue instead.
  if (engine_ == DbEngine::SQLite) return ExecOwnStatement(database_, "BEGIN IMMEDIATE", error);
  if (database_.transaction()) return true;
  *error = DbErrorFromQt(database_.lastError());
  return false;
}

bool DbConnection::Commit(DbError* error) {
  if (engine_ == DbEngine::SQLite) return ExecOwnStatement(database_, "COMMIT", error);
  if (database_.commit()) return true;
  *error = DbErrorFromQt(database_.lastError());
  return false;
}

void DbConnection::Rollback() {
  DbError ignored;
  if (engine_ == DbEngine::SQLite) {
    ExecOwnStatement(database_, "ROLLBACK", &ignored);
  } else {
    database_.rollback();
  }
}

bool DbConnection::InTransaction(const std::function<bool(DbError*)>& work, DbError* error) {
  if (!Begin(error)) return false;
  bool done = false;
  try {
    done = work(error);
  } catch (...) {
    Rollback();
    throw;
  }
  if (done && Commit(error)) return true;
  Rollback();
  return false;
}
