/*
 * Holds the value of a text field with up-down buttons. The text is stored as typed or as read
 * from the document, and only typing is limited in length. The buttons parse the text, clamp it
 * into the range and step it.
 */
#include "agentframe/dialog/spin_field.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The decimal number `text` holds, sign allowed; nothing for any other text or one too
// long to be a position of the buttons.
std::optional<std::int64_t> NumberIn(std::u16string_view text) {
  const bool negative = !text.empty() && text.front() == u'-';
  const std::u16string_view digits = text.substr(negative ? 1 : 0);
  // Ten digits at most keeps the number far inside int64, so the loop cannot overflow.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t number = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c - u'0');
  }
  return negative ? -number : number;
}

}  // namespace

SpinField::SpinField(SpinRange range, std::int32_t initial) : range_(range) { SetNumber(initial); }

void SpinField::SetText(std::u16string_view text) { text_ = text.substr(0, range_.max_chars); }

void SpinField::Step(std::int32_t steps) {
  // The parsed value is clamped before the step, so "99999" with one step down in 1..32000 gives
  // 31999, and an empty text counts as the low end.
  const std::int64_t number = std::clamp<std::int64_t>(NumberIn(text_).value_or(range_.low),
                                                        range_.low, range_.high);
  SetNumber(std::clamp<std::int64_t>(number + steps, range_.low, range_.high));
}

void SpinField::Fill(const CXMLHelper& xml, XmlElement root, std::u16string_view attr) {
  // A stored number is taken whole: it is neither clamped to the range nor cut to max_chars.
  if (std::int32_t stored = 0; SUCCEEDED(xml.GetInt(root, attr, &stored))) SetNumber(stored);
}

HRESULT SpinField::Write(CXMLHelper& xml, XmlElement root, std::u16string_view attr) const {
  return xml.SetValue(root, attr, text_);
}

void SpinField::SetNumber(std::int64_t number) {
  // to_string writes ASCII digits and a minus sign, and each is widened to one char16_t.
  const std::string digits = std::to_string(number);
  text_.assign(digits.begin(), digits.end());
}
