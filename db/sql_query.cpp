/*
 * Wraps QSqlQuery so that callers bind values by name with fixed types and read columns by name.
 * The constructor prepares the statement once and remembers whether that worked. Exec reports a
 * failed prepare or run as a DbError built from the query's last error. The readers find columns
 * in the current record and convert QVariant values, so they are meaningful only after Next
 * returned true.
 */
#include "db/sql_query.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>
#include <stdexcept>

#include "db/date_time_day_count.h"

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

SqlQuery::SqlQuery(DbConnection& connection, std::string_view statement)
    : query_(connection.Database()), statement_(ToQString(statement)) {
  // Rows are only walked forward through Next, so the query need not keep earlier rows.
  query_.setForwardOnly(true);
  // A failed prepare is not reported here. It surfaces as the error of the first Exec.
  prepared_ = query_.prepare(statement_);
}

SqlQuery& SqlQuery::BindInt(std::string_view name, int32_t value) {
  query_.bindValue(ToQString(name), QVariant(value));
  return *this;
}

SqlQuery& SqlQuery::BindText(std::string_view name, std::string_view value) {
  query_.bindValue(ToQString(name), QVariant(ToQString(value)));
  return *this;
}

SqlQuery& SqlQuery::BindMemo(std::string_view name, std::string_view value) {
  // A memo binds exactly as a text does.
  return BindText(name, value);
}

SqlQuery& SqlQuery::BindBool(std::string_view name, bool value) {
  query_.bindValue(ToQString(name), QVariant(value));
  return *this;
}

SqlQuery& SqlQuery::BindDouble(std::string_view name, double value) {
  query_.bindValue(ToQString(name), QVariant(value));
  return *this;
}

SqlQuery& SqlQuery::BindDateTime(std::string_view name, std::optional<double> day_count) {
  // A missing day count binds a null typed as QDateTime rather than an untyped null, so the
  // parameter keeps its date-time type.
  query_.bindValue(ToQString(name), day_count ? QVariant(DateTimeFromDayCount(*day_count))
                                              : QVariant(QMetaType::fromType<QDateTime>()));
  return *this;
}

bool SqlQuery::Exec(DbError* error) {
  if (!prepared_ || !query_.exec()) {
    *error = DbErrorFromQt(query_.lastError());
    return false;
  }
  return true;
}

bool SqlQuery::Exec(int* rows, DbError* error) {
  if (!Exec(error)) return false;
  *rows = query_.numRowsAffected();
  return true;
}

bool SqlQuery::Next() { return query_.next(); }

QVariant SqlQuery::Value(std::string_view column) const {
  const int index = query_.record().indexOf(ToQString(column));
  // An unknown column name throws instead of reading as NULL, so a misspelt name cannot pass as an
  // empty value.
  if (index < 0) throw std::logic_error("no column " + std::string(column) + " in the result");
  return query_.value(index);
}

bool SqlQuery::IsNull(std::string_view column) const { return Value(column).isNull(); }

int32_t SqlQuery::Int(std::string_view column) const { return Value(column).toInt(); }

int64_t SqlQuery::Int64(std::string_view column) const { return Value(column).toLongLong(); }

// Bool reads through a 64-bit integer, so any non-zero number is true.
bool SqlQuery::Bool(std::string_view column) const { return Value(column).toLongLong() != 0; }

double SqlQuery::Double(std::string_view column) const { return Value(column).toDouble(); }

std::string SqlQuery::Text(std::string_view column) const {
  return Value(column).toString().toStdString();
}

std::string SqlQuery::TrimmedText(std::string_view column) const {
  return TrimBlanks(Text(column));
}

std::optional<double> SqlQuery::DateTime(std::string_view column) const {
  const QVariant value = Value(column);
  // A NULL column gives no value instead of being converted to a day count.
  if (value.isNull()) return std::nullopt;
  return DayCountFromDateTime(value.toDateTime());
}
