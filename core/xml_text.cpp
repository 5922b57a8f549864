/*
 * Builds ` name="value"` attribute text straight into a UTF-16 string. The text overload cuts the
 * value at its first NUL and copies runs of ordinary units in one append each. It passes each unit
 * that NeedsEscape flags to AppendEscaped, which writes an entity, a two-digit character reference
 * or U+FFFD. The integer overload formats with to_chars and widens the ASCII digits one by one.
 */
#include "core/xml_text.h"

#include <charconv>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The unit is below 0x20 here, so two decimal digits always suffice: a tab (9) gives &#09; and a
// line feed (10) gives &#10;.
void AppendControlReference(std::u16string& out, char16_t unit) {
  const char16_t reference[] = {u'&', u'#', static_cast<char16_t>(u'0' + unit / 10),
                                static_cast<char16_t>(u'0' + unit % 10), u';'};
  out.append(reference, 5);
}

// Appends the escaped form of one code unit at `i` (two for a surrogate pair), advancing
// `i` past what it consumed.
void AppendEscaped(std::u16string& out, std::u16string_view value, std::size_t& i) {
  const char16_t unit = value[i++];
  switch (unit) {
    case u'&': out.append(u"&amp;"); return;
    case u'<': out.append(u"&lt;"); return;
    case u'"': out.append(u"&quot;"); return;
    default: break;
  }
  if (unit < 0x20) {
    AppendControlReference(out, unit);
  } else if (IsHighSurrogate(unit) && i < value.size() && IsLowSurrogate(value[i])) {
    out.push_back(unit);
    out.push_back(value[i++]);
  } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
    out.push_back(kReplacement);
  } else {
    out.push_back(unit);
  }
}

// This must flag every unit that AppendEscaped changes. All surrogates are flagged, so whether a
// surrogate is paired is decided there; '>' is not flagged and is copied as it is.
bool NeedsEscape(char16_t unit) {
  return unit < 0x20 || unit == u'&' || unit == u'<' || unit == u'"' ||
         (unit >= 0xD800 && unit <= 0xDFFF);
}

void AppendName(std::u16string& out, std::u16string_view name) {
  out.push_back(u' ');
  out.append(name);
  out.append(u"=\"");
}

}  // namespace

void AppendXmlAttribute(std::u16string& out, std::u16string_view name, std::u16string_view value) {
  // find returns npos when there is no NUL, and substr then keeps the whole value.
  value = value.substr(0, value.find(u'\0'));
  AppendName(out, name);
  for (std::size_t i = 0; i < value.size();) {
    // Plain runs are copied whole; only the rare special units go one by one.
    std::size_t run = i;
    while (run < value.size() && !NeedsEscape(value[run])) ++run;
    out.append(value.substr(i, run - i));
    i = run;
    if (i < value.size()) AppendEscaped(out, value, i);
  }
  out.push_back(u'"');
}

void AppendXmlAttribute(std::u16string& out, std::u16string_view name, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  AppendName(out, name);
  for (const char* p = digits; p != end; ++p) out.push_back(static_cast<char16_t>(*p));
  out.push_back(u'"');
}
