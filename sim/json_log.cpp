/*
 * Builds one JSON object per event and appends it to the log file as a single line. Write starts
 * each line with a UTC timestamp and the event name, then adds each field through AppendValue.
 * Every string, field names included, passes through JsonQuote, which escapes only what JSON
 * requires and copies all other characters as UTF-8.
 */
#include "sim/json_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/utf.h"

namespace {

constexpr char32_t kLastControl = 0x1F;

void AppendEscaped(char16_t c, std::string& out) {
  static constexpr struct {
    char16_t c;
    std::string_view escaped;
  } kShort[] = {{u'"', "\\\""}, {u'\\', "\\\\"}, {u'\n', "\\n"}, {u'\r', "\\r"},
                {u'\t', "\\t"}, {u'\b', "\\b"},  {u'\f', "\\f"}};
  for (const auto& entry : kShort) {
    if (entry.c != c) continue;
    out += entry.escaped;
    return;
  }
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
  out += buffer;
}

// UTC time with milliseconds, ISO 8601.
std::string TimeText() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds come from the same time point as the seconds, so the fraction always matches
  // the seconds shown.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return buffer;
}

void AppendValue(const JsonField& field, std::string& out) {
  if (const auto* text = std::get_if<std::string_view>(&field.value)) {
    out += JsonQuote(*text);
  } else if (const auto* number = std::get_if<long long>(&field.value)) {
    out += std::to_string(*number);
  } else {
    out += std::get<bool>(field.value) ? "true" : "false";
  }
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  // Going through UTF-16 replaces malformed UTF-8, so the line is always valid JSON text.
  const std::u16string wide = Utf16FromUtf8(text);
  std::string out = "\"";
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (c <= kLastControl || c == u'"' || c == u'\\') {
      AppendEscaped(c, out);
    } else {
      // A high surrogate is passed on together with the unit that follows it, so a code point
      // outside the BMP becomes one four-byte UTF-8 sequence rather than two separate halves.
      const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size();
      AppendUtf8(std::u16string_view(&wide[i], pair ? 2 : 1), out);
      if (pair) ++i;
    }
  }
  out += '"';
  return out;
}

bool JsonLog::Open(const std::string& path) {
  // Opening a second time replaces the pointer, which closes the earlier file through FileCloser.
  file_.reset(std::fopen(path.c_str(), "a"));
  return file_ != nullptr;
}

void JsonLog::Write(std::string_view event, std::initializer_list<JsonField> fields) {
  if (!file_) return;
  std::string line = "{\"time\":" + JsonQuote(TimeText()) + ",\"event\":" + JsonQuote(event);
  for (const JsonField& field : fields) {
    line += ',' + JsonQuote(field.name) + ':';
    AppendValue(field, line);
  }
  line += "}\n";
  std::fwrite(line.data(), 1, line.size(), file_.get());
  // Flushing after each line lets the log be read while the simulator is still running.
  std::fflush(file_.get());
}
