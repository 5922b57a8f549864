/*
 * Backs a drop-down list's value: a fixed list of entries plus one chosen index. Loading from the
 * document chooses by a case-insensitive prefix; writing stores the chosen entry's text.
 */
#include "agentframe/dialog/choice_list.h"

#include <algorithm>
#include <utility>

namespace {

// Only a to z are folded, so any other letter must match exactly.
char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; }

// The size check comes first, so std::equal never reads past the end of text.
bool BeginsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char16_t a, char16_t b) { return FoldAscii(a) == FoldAscii(b); });
}

}  // namespace

// initial must be below the entry count, because ChosenText indexes entries_ without a check.
ChoiceList::ChoiceList(std::vector<std::u16string> entries, std::size_t initial)
    : entries_(std::move(entries)), chosen_(initial) {}

void ChoiceList::Choose(std::size_t index) {
  if (index < entries_.size()) chosen_ = index;
}

bool ChoiceList::ChooseByPrefix(std::u16string_view prefix) {
  // The search follows entry order, so an empty prefix picks the first entry, and "COM3" finds
  // COM3 only because COM3 comes before COM30.
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const std::u16string& entry) { return BeginsWith(entry, prefix); });
  if (found == entries_.end()) return false;
  chosen_ = static_cast<std::size_t>(found - entries_.begin());
  return true;
}

void ChoiceList::Fill(const CXMLHelper& xml, XmlElement root, std::u16string_view attr) {
  std::u16string stored;
  // An attribute that is absent or unreadable leaves the choice as it is.
  if (SUCCEEDED(xml.GetText(root, attr, &stored))) ChooseByPrefix(stored);
}

HRESULT ChoiceList::Write(CXMLHelper& xml, XmlElement root, std::u16string_view attr) const {
  return xml.SetValue(root, attr, ChosenText());
}
