// A component's string resources by number: the Russian strings compiled into the
// component, or the English ones of its ".ENU" satellite file ("101=GSM Phone" lines,
// decimal numbers; format of platform/text_table.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class StringTable {
 public:
  /// A built-in table from (number, text) pairs; a repeated number keeps its last text.
  StringTable(std::initializer_list<std::pair<std::uint32_t, std::u16string_view>> strings);

  /// Loads a satellite file; null when it is missing or unreadable. Lines whose key is not
  /// a decimal number are skipped; sections are ignored.
  static std::shared_ptr<const StringTable> LoadFile(const std::filesystem::path& path);

  /// The string numbered `id`, or null when the table has none.
  const std::u16string* Find(std::uint32_t id) const;

 private:
  StringTable() = default;

  std::unordered_map<std::uint32_t, std::u16string> strings_;
};
