/*
 * Wraps one prepared Qt SQL query. The constructor prepares it, the Bind calls fill named
 * parameters and return the object so they can be chained, and Exec runs it and reports either the
 * changed row count or the database error.
 */
#include "gateway/counted_update.h"

#include <QSqlError>
#include <QString>
#include <QVariant>

#include "db/day_count.h"

namespace {

QString ToQString(std::string_view text) {
  // Passes the size explicitly, so a view that is not null-terminated converts correctly.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CountedUpdate::CountedUpdate(DbConnection& connection, std::string_view statement)
    : query_(connection.Database()) {
  prepared_ = query_.prepare(ToQString(statement));
}

CountedUpdate& CountedUpdate::BindInt(std::string_view name, int32_t value) {
  query_.bindValue(ToQString(name), QVariant(value));
  return *this;
}

CountedUpdate& CountedUpdate::BindText(std::string_view name, std::string_view value) {
  query_.bindValue(ToQString(name), QVariant(ToQString(value)));
  return *this;
}

CountedUpdate& CountedUpdate::BindDateTime(std::string_view name, double day_count) {
  query_.bindValue(ToQString(name), QVariant(DateTimeFromDayCount(day_count)));
  return *this;
}

bool CountedUpdate::Exec(int* rows, DbError* error) {
  // A failed prepare is reported through the same lastError, and the query is not run.
  if (!prepared_ || !query_.exec()) {
    *error = DbErrorFromQt(query_.lastError());
    return false;
  }
  *rows = query_.numRowsAffected();
  return true;
}
