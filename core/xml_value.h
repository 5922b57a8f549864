// Text forms of the attribute values in message XML: integers in signed decimal and
// timestamps as the decimal count of 100-ns intervals since 1601-01-01. Shared by CXMLHelper
// and the message record so both read and write exactly the same forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/systemtime.h"

/// Parses a strict signed decimal 32-bit integer: optional '+' or '-', then digits only.
/// Empty text, spaces, other characters and overflow give nothing.
std::optional<std::int32_t> ParseXmlInt(std::string_view text);

/// Parses a strict signed decimal 64-bit count of 100-ns intervals and converts it to a
/// calendar timestamp; text that is not such a number or not a date gives nothing.
std::optional<SYSTEMTIME> ParseXmlTime(std::string_view text);

/// A formatted number in a fixed buffer, NUL-terminated, so writing needs no allocation.
class XmlNumber {
 public:
  /// The decimal form of `value`.
  explicit XmlNumber(std::int64_t value);
  const char* c_str() const { return text_.data(); }

 private:
  std::array<char, 24> text_{};
};

/// The decimal 100-ns count of `time`, or nothing when its fields are not a valid date.
std::optional<XmlNumber> FormatXmlTime(const SYSTEMTIME& time);
