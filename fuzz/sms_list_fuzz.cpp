// Feeds arbitrary bytes to the message-list reader, as UTF-16 and as UTF-8 text. Whatever
// loads must serialise, and the serialisation must load back to the same serialisation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/sms_list.h"

namespace {

// Aborts (a finding) unless what `list` holds serialises and reloads to the same text.
void CheckStableSerialisation(const CSMSList& list) {
  std::u16string first;
  if (FAILED(list.SaveXml(&first))) std::abort();
  CSMSList reloaded;
  if (FAILED(reloaded.LoadXml(first)) || reloaded.Count() != list.Count()) std::abort();
  std::u16string second;
  if (FAILED(reloaded.SaveXml(&second)) || second != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));
  CSMSList from_wide;
  from_wide.LoadXml(wide);  // a failure keeps what was read: check that too
  CheckStableSerialisation(from_wide);

  CSMSList from_utf8;
  from_utf8.LoadXmlUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckStableSerialisation(from_utf8);
  return 0;
}
