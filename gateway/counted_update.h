// A bound statement that changes rows and tells how many it changed: a claim or a
// confirmation must know whether it was this call that did the change.
#pragma once

#include <QSqlQuery>
#include <cstdint>
#include <optional>
#include <string_view>

#include "db/db_connection.h"

class CountedUpdate {
 public:
  /// Prepares `statement` (named parameters written ":pName") on `connection`.
  CountedUpdate(DbConnection& connection, std::string_view statement);

  CountedUpdate& BindInt(std::string_view name, int32_t value);
  CountedUpdate& BindText(std::string_view name, std::string_view value);
  /// A date-time given as a day count (see db/day_count.h).
  CountedUpdate& BindDateTime(std::string_view name, double day_count);

  /// Runs the statement and puts the number of rows it changed into `*rows`. Returns false
  /// with the reason in `*error`.
  bool Exec(int* rows, DbError* error);

 private:
  QSqlQuery query_;
  bool prepared_ = false;
};
