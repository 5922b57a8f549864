// Feeds arbitrary bytes to the message-list reader, as UTF-16 and as UTF-8 text. Whatever
// loads must serialise, the serialisation must load back to the same serialisation, and each
// record's text must equal what the DOM writes for it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/sms_list.h"
#include "core/xml_helper.h"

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

// Aborts unless every record is written straight to text exactly as through the DOM.
void CheckDirectWriterMatchesDom(const CSMSList& list) {
  for (std::size_t i = 0; i < list.Count(); ++i) {
    CXMLHelper xml;
    XmlElement element;
    if (FAILED(xml.AppendElement({}, u"MESSAGE", std::nullopt, &element)) ||
        FAILED(list.At(i)->WriteXml(xml, element)))
      std::abort();
    std::u16string direct;
    if (FAILED(list.At(i)->WriteXmlText(u"MESSAGE", direct)) || direct != xml.Save()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));
  CSMSList from_wide;
  from_wide.LoadXml(wide);  // a failure keeps what was read: check that too
  CheckStableSerialisation(from_wide);
  CheckDirectWriterMatchesDom(from_wide);

  CSMSList from_utf8;
  from_utf8.LoadXmlUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckStableSerialisation(from_utf8);
  CheckDirectWriterMatchesDom(from_utf8);
  return 0;
}
