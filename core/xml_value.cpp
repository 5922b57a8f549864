#include "core/xml_value.h"

#include <charconv>

namespace {

template <class Int>
std::optional<Int> ParseDecimal(std::string_view text) {
  // from_chars takes '-' but not '+'; a '+' must be followed by a digit.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  Int value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int32_t> ParseXmlInt(std::string_view text) {
  return ParseDecimal<std::int32_t>(text);
}

std::optional<SYSTEMTIME> ParseXmlTime(std::string_view text) {
  const std::optional<std::int64_t> ticks = ParseDecimal<std::int64_t>(text);
  if (!ticks) return std::nullopt;
  return FileTimeToSystemTime(*ticks);
}

XmlNumber::XmlNumber(std::int64_t value) {
  // 20 characters hold any 64-bit value with its sign; the buffer keeps room for the NUL.
  std::to_chars(text_.data(), text_.data() + text_.size() - 1, value);
}

std::optional<XmlNumber> FormatXmlTime(const SYSTEMTIME& time) {
  const std::optional<std::int64_t> ticks = SystemTimeToFileTime(time);
  if (!ticks) return std::nullopt;
  return XmlNumber(*ticks);
}
