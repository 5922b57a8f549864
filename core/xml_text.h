// Writes XML text straight from values, byte for byte as CXMLHelper's document would
// serialise them. Message lists are written this way: building a DOM of 24 attributes per
// message only to serialise it at once cost several times the parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Appends ` name="value"` with the value escaped as the DOM writes attributes: `&`, `<`
/// and `"` as entities, control characters as two-digit character references, an
/// unpaired surrogate as U+FFFD, and nothing from the first NUL on.
void AppendXmlAttribute(std::u16string& out, std::u16string_view name, std::u16string_view value);

/// Appends ` name="value"` with `value` in signed decimal.
void AppendXmlAttribute(std::u16string& out, std::u16string_view name, std::int64_t value);
