// What a failed database operation reports: the errors the ODBC layer gave, or a text of
// our own when the failure did not come from the database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QSqlError;

struct ProviderError {
  uint32_t number = 0;
  std::string source;
  std::string description;
};

struct DbError {
  std::string text;                            // the failure's own text
  std::vector<ProviderError> provider_errors;  // empty when the database reported nothing
};

/// Turns what Qt's ODBC driver reported into a DbError. The leading bracketed tags of an
/// ODBC message ("[unixODBC][Driver Manager]") name its source.
DbError DbErrorFromQt(const QSqlError& error);

/// A failure the database did not report (a wrong schema version, a missing row).
DbError DbErrorFromText(std::string text);

/// The database error report as the texts of its error boxes: one per provider error, each
/// the number as 8 hexadecimal digits, the source and the description on three lines; or
/// one box with the failure's own text when there are no provider errors.
std::vector<std::string> DatabaseErrorReport(const DbError& error);

/// All boxes of the report in one text, separated by blank lines, for logs and consoles.
std::string DatabaseErrorText(const DbError& error);
