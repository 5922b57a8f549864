// The value of a drop-down list: fixed entries and the one chosen. Loading chooses by the
// beginning of the stored text, so a stored "com3" or "96" still finds its entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml_helper.h"
#include "platform/hresult.h"

class ChoiceList {
 public:
  /// The entries in display order with the entry at `initial` chosen.
  ChoiceList(std::vector<std::u16string> entries, std::size_t initial);

  const std::vector<std::u16string>& Entries() const { return entries_; }
  std::size_t Chosen() const { return chosen_; }
  const std::u16string& ChosenText() const { return entries_[chosen_]; }

  /// The user picks the entry at `index`; an index past the entries changes nothing.
  void Choose(std::size_t index);

  /// Chooses the first entry that begins with `prefix`, ASCII letter case ignored. When no
  /// entry does, the choice stays and the result is false.
  bool ChooseByPrefix(std::u16string_view prefix);

  /// Chooses by the prefix rule from attribute `attr` of `root` when it is present.
  void Fill(const CXMLHelper& xml, XmlElement root, std::u16string_view attr);

  /// Writes the chosen entry's text into attribute `attr`.
  HRESULT Write(CXMLHelper& xml, XmlElement root, std::u16string_view attr) const;

 private:
  std::vector<std::u16string> entries_;
  std::size_t chosen_;
};
