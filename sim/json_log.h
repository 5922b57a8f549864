// The simulator's record of what happened: one JSON object per line, appended to a file.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

/// One member of a logged event: a name and a text, number or truth value.
struct JsonField {
  std::string_view name;
  std::variant<std::string_view, long long, bool> value;
};

/// `text` as a JSON string literal, quotes included: quote, backslash and control
/// characters escaped, invalid UTF-8 replaced by U+FFFD.
std::string JsonQuote(std::string_view text);

class JsonLog {
 public:
  /// A log that records nothing.
  JsonLog() = default;

  /// Opens `path` for appending; false when it cannot be opened.
  bool Open(const std::string& path);

  /// Appends {"time":..., "event": event, fields...} as one line and flushes it.
  void Write(std::string_view event, std::initializer_list<JsonField> fields);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
};
