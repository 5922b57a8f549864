// A prepared statement with its values bound by name and of a declared kind, and typed
// readers for its rows. Every value is bound, so nothing a user typed becomes SQL text.
#pragma once

#include <QSqlQuery>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/db_connection.h"

class SqlQuery {
 public:
  /// Prepares `statement` (named parameters written ":pName") on `connection`.
  SqlQuery(DbConnection& connection, std::string_view statement);

  SqlQuery& BindInt(std::string_view name, int32_t value);
  SqlQuery& BindText(std::string_view name, std::string_view value);
  /// A long text (configuration strings, text parameter values).
  SqlQuery& BindMemo(std::string_view name, std::string_view value);
  SqlQuery& BindBool(std::string_view name, bool value);
  SqlQuery& BindDouble(std::string_view name, double value);
  /// A date-time given as a day count; no value binds a NULL typed as a date-time.
  SqlQuery& BindDateTime(std::string_view name, std::optional<double> day_count);

  /// Runs the statement. Returns false with the reason in `*error`.
  bool Exec(DbError* error);

  /// Runs a statement that changes rows and puts how many it changed into `*rows`: a claim
  /// or a confirmation must know whether it was this call that made the change.
  bool Exec(int* rows, DbError* error);

  /// Moves to the next row of the result; false after the last.
  bool Next();

  /// Readers of the current row. Columns are found by name without regard to case (one
  /// engine lowers unquoted names); a NULL reads as 0, false, empty or no value.
  bool IsNull(std::string_view column) const;
  int32_t Int(std::string_view column) const;
  int64_t Int64(std::string_view column) const;
  bool Bool(std::string_view column) const;
  double Double(std::string_view column) const;
  std::string Text(std::string_view column) const;
  std::string TrimmedText(std::string_view column) const;
  std::optional<double> DateTime(std::string_view column) const;

 private:
  QVariant Value(std::string_view column) const;

  QSqlQuery query_;
  QString statement_;
  bool prepared_ = false;
};

/// `text` without blanks (spaces, tabs, line ends) at either end.
std::string TrimBlanks(std::string_view text);
