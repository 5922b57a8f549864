/*
 * Loads .msg files into tables keyed by language and message number, and caches each parsed table
 * per path behind one mutex. CachedMessageTable reparses a file only when its modification time or
 * size differs from the stored stamp; callers share the returned table, which outlives its
 * replacement in the cache.
 */
#include "platform/message_table.h"

#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/text_table.h"

namespace {

constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;
constexpr unsigned kLanguageShift = 32;

// The language fills the upper 32 bits and the number the lower, so each pair gets its own key:
// language 1049 with message 5 is 1049 × 2^32 + 5.
std::uint64_t TextKey(LCID language, std::uint32_t number) {
  return (static_cast<std::uint64_t>(language) << kLanguageShift) | number;
}

struct FileStamp {
  std::filesystem::file_time_type modified;
  std::uintmax_t size = 0;

  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
  std::error_code ec;
  FileStamp stamp;
  stamp.modified = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  stamp.size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return stamp;
}

struct CachedTable {
  FileStamp stamp;
  std::shared_ptr<const MessageTable> table;
};

struct TableCache {
  std::mutex mutex;
  std::map<std::filesystem::path, CachedTable> tables;
};

TableCache& Cache() {
  static TableCache cache;
  return cache;
}

}  // namespace

MessageTable MessageTable::Parse(std::string_view content) {
  MessageTable table;
  ParseTextTable(content, [&table](const TextEntry& entry) {
    const std::optional<std::uint32_t> language = ParseKeyNumber(entry.section, kDecimal);
    const std::optional<std::uint32_t> number = ParseKeyNumber(entry.key, kHexadecimal);
    // A repeated language and number keeps the last text.
    if (language && number) table.texts_[TextKey(*language, *number)] = entry.text;
  });
  return table;
}

const std::u16string* MessageTable::Find(LCID language, std::uint32_t number) const {
  const auto found = texts_.find(TextKey(language, number));
  return found == texts_.end() ? nullptr : &found->second;
}

std::shared_ptr<const MessageTable> CachedMessageTable(const std::filesystem::path& path) {
  const std::optional<FileStamp> stamp = StampOf(path);
  if (!stamp) return nullptr;
  TableCache& cache = Cache();
  {
    std::lock_guard lock(cache.mutex);
    const auto found = cache.tables.find(path);
    if (found != cache.tables.end() && found->second.stamp == *stamp) return found->second.table;
  }
  // The file is read and parsed outside the lock, so two threads that miss at once may both parse
  // it; the later store wins, and each returns a complete table.
  const std::optional<std::string> content = ReadTextFile(path);
  if (!content) return nullptr;
  auto table = std::make_shared<const MessageTable>(MessageTable::Parse(*content));
  std::lock_guard lock(cache.mutex);
  cache.tables[path] = CachedTable{*stamp, table};
  return table;
}
