// The result-code message table files (".msg"): sections named by decimal language
// identifier ("[1049]", "[1033]"), keys the message number in hexadecimal without prefix
// ("C7000014=...", "5=..."); line format of platform/text_table.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/thread_locale.h"

class MessageTable {
 public:
  /// Parses a message file's content. Entries outside a numeric section, or whose key is
  /// not a hexadecimal number, are skipped.
  static MessageTable Parse(std::string_view content);

  /// The text of message `number` in `language`, or null when absent.
  const std::u16string* Find(LCID language, std::uint32_t number) const;

 private:
  std::unordered_map<std::uint64_t, std::u16string> texts_;
};

/// The parsed table of the file at `path`; null when it is missing or unreadable. Tables
/// are kept per path and read again only when the file's modification time or size
/// changes, so repeated lookups cost one stat(). Safe to call from any thread.
std::shared_ptr<const MessageTable> CachedMessageTable(const std::filesystem::path& path);
