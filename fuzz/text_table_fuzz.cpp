// Feeds arbitrary bytes to the parser of string tables and message tables, and to the
// identifier parser: both read files a user may have edited.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/guid.h"
#include "platform/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseTextTable(text, [](const TextEntry& entry) {
    if (entry.key.empty()) std::abort();
    ParseKeyNumber(entry.key, 16);
  });
  if (const auto guid = ParseGuid(text); guid && ParseGuid(FormatGuid(*guid)) != guid) std::abort();
  return 0;
}
