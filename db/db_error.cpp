/*
 * Converts what Qt's SQL layer reports into a DbError and renders it as error boxes. DbErrorFromQt
 * splits the driver's database text into the bracketed tags, which become the source, and the
 * rest, which becomes the description. DatabaseErrorReport turns each provider error into one
 * three-line box, and DatabaseErrorText joins those boxes for logs.
 */
#include "db/db_error.h"

#include <QSqlError>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kGenericSource = "ODBC";

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Splits "[unixODBC][Driver Manager]Data source name not found" into its tags and the rest.
ProviderError SplitOdbcMessage(std::string_view message) {
  ProviderError error;
  std::string source;
  // Each leading "[tag]" is consumed in turn and the tags are joined by spaces, so
  // "[unixODBC][Driver Manager]Data source name not found" gives the source "unixODBC Driver
  // Manager". A '[' with no ']' stops the loop and stays in the description.
  while (message.size() > 1 && message.front() == '[') {
    const auto close = message.find(']');
    if (close == std::string_view::npos) break;
    if (!source.empty()) source += ' ';
    source += message.substr(1, close - 1);
    message.remove_prefix(close + 1);
  }
  // Untagged text gets kGenericSource as its source. Trimming drops a trailing line end but keeps
  // a final semicolon.
  error.source = source.empty() ? std::string(kGenericSource) : source;
  error.description = Trimmed(message);
  return error;
}

uint32_t NativeNumber(const QString& code) {
  bool ok = false;
  const qlonglong number = code.toLongLong(&ok);
  // A code that is not a whole number, such as an empty one, gives 0.
  return ok ? static_cast<uint32_t>(number) : 0;
}

}  // namespace

DbError DbErrorFromQt(const QSqlError& error) {
  DbError result;
  result.text = Trimmed(error.text().toStdString());
  const std::string database_text = error.databaseText().toStdString();
  // Only database text with something besides blanks becomes a provider error. A failure like
  // "Driver not loaded" therefore has no provider errors and is reported by its own text.
  if (!Trimmed(database_text).empty()) {
    ProviderError provider = SplitOdbcMessage(database_text);
    provider.number = NativeNumber(error.nativeErrorCode());
    result.provider_errors.push_back(std::move(provider));
  }
  // This fallback keeps the single box of a report from ever being empty.
  if (result.text.empty()) result.text = "The database operation failed.";
  return result;
}

DbError DbErrorFromText(std::string text) { return DbError{std::move(text), {}}; }

std::vector<std::string> DatabaseErrorReport(const DbError& error) {
  if (error.provider_errors.empty()) return {error.text};
  std::vector<std::string> boxes;
  for (const ProviderError& provider : error.provider_errors) {
    char number[9];
    // The format pads to eight upper-case hex digits, and the buffer holds those eight plus the
    // terminator, so 7 prints as 00000007.
    std::snprintf(number, sizeof number, "%08X", provider.number);
    boxes.push_back(std::string(number) + "\n" + provider.source + "\n" + provider.description);
  }
  return boxes;
}

std::string DatabaseErrorText(const DbError& error) {
  std::string text;
  for (const std::string& box : DatabaseErrorReport(error)) {
    if (!text.empty()) text += "\n\n";
    text += box;
  }
  return text;
}
