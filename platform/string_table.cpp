/*
 * Maps string numbers to UTF-16 texts, taken either from pairs compiled in or from a text-table
 * file parsed entry by entry. Find returns a pointer into the map, so it stays valid while the
 * table lives.
 */
#include "platform/string_table.h"

#include "platform/text_table.h"

namespace {
constexpr int kDecimal = 10;
}  // namespace

StringTable::StringTable(
    std::initializer_list<std::pair<std::uint32_t, std::u16string_view>> strings) {
  for (const auto& [id, text] : strings) strings_[id] = std::u16string(text);
}

std::shared_ptr<const StringTable> StringTable::LoadFile(const std::filesystem::path& path) {
  const std::optional<std::string> content = ReadTextFile(path);
  if (!content) return nullptr;
  StringTable table;
  ParseTextTable(*content, [&table](const TextEntry& entry) {
    // Keys that do not parse as decimal numbers are skipped, and a later entry with the same
    // number overwrites an earlier one.
    if (const std::optional<std::uint32_t> id = ParseKeyNumber(entry.key, kDecimal))
      table.strings_[*id] = entry.text;
  });
  return std::make_shared<const StringTable>(std::move(table));
}

const std::u16string* StringTable::Find(std::uint32_t id) const {
  const auto found = strings_.find(id);
  return found == strings_.end() ? nullptr : &found->second;
}
