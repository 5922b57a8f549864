// The value of a text field with up-down buttons. The text is what goes back into the
// document, as typed; the buttons step a number within the range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/xml_helper.h"
#include "platform/hresult.h"

struct SpinRange {
  std::int32_t low;
  std::int32_t high;
  std::size_t max_chars;  // what may be typed
};

class SpinField {
 public:
  SpinField(SpinRange range, std::int32_t initial);

  const std::u16string& Text() const { return text_; }
  const SpinRange& Range() const { return range_; }

  /// Typing: the text keeps at most the range's max_chars characters.
  void SetText(std::u16string_view text);

  /// The up-down buttons: the field's number moves by `steps` and stays within the range.
  /// A text that is no number counts as the low end.
  void Step(std::int32_t steps);

  /// Takes attribute `attr` of `root` when it reads as a decimal number.
  void Fill(const CXMLHelper& xml, XmlElement root, std::u16string_view attr);

  /// Writes the field's text into attribute `attr`.
  HRESULT Write(CXMLHelper& xml, XmlElement root, std::u16string_view attr) const;

 private:
  void SetNumber(std::int64_t number);

  SpinRange range_;
  std::u16string text_;
};
