// The value of a one-line text field whose typing is limited to a number of characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/xml_helper.h"
#include "platform/hresult.h"

class TextField {
 public:
  TextField(std::u16string initial, std::size_t max_chars)
      : text_(std::move(initial)), max_chars_(max_chars) {}

  const std::u16string& Text() const { return text_; }
  std::size_t MaxChars() const { return max_chars_; }

  /// Typing: the text keeps at most MaxChars() characters.
  void SetText(std::u16string_view text) { text_ = text.substr(0, max_chars_); }

  /// Takes attribute `attr` of `root` whole when it is present: the limit is for typing, and
  /// a longer stored text must survive a visit to the page unchanged.
  void Fill(const CXMLHelper& xml, XmlElement root, std::u16string_view attr) {
    xml.GetText(root, attr, &text_);
  }

  HRESULT Write(CXMLHelper& xml, XmlElement root, std::u16string_view attr) const {
    return xml.SetValue(root, attr, text_);
  }

 private:
  std::u16string text_;
  std::size_t max_chars_;
};
