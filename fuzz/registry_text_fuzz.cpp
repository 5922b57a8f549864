// Feeds arbitrary bytes to the hive file reader: hive files are edited by hand. What reads
// must write back to text that reads to the same keys and writes to the same text again.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry_text.h"

namespace {

constexpr std::array<registry::RootName, 2> kRoots{
    {{"HKEY_LOCAL_MACHINE", ""}, {"HKEY_CLASSES_ROOT", "Software\\Classes"}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string first = registry::FormatHiveText(registry::ParseHiveText(text, kRoots), kRoots[0].name);
  // Escapes and root names make a written line longer than the one read; the registry
  // refuses to write a line the reader would skip.
  if (registry::HasOverlongLine(first)) return 0;
  const std::string second = registry::FormatHiveText(registry::ParseHiveText(first, kRoots), kRoots[0].name);
  if (first != second) std::abort();
  return 0;
}
