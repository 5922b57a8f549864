/*
 * Holds a batch of message records behind one mutex and converts it to and from XML. Loading
 * parses text into a CXMLHelper document and walks it, creating one CSMSMessage for each element.
 * Saving bypasses the document and appends text directly, with each record writing its own
 * element. Public methods take the lock and call private helpers that assume it is held.
 */
#include "core/sms_list.h"

#include <optional>

#include "core/component_guard.h"
#include "core/result_codes.h"
#include "core/xml_helper.h"
#include "core/xml_text.h"
#include "platform/utf.h"

namespace {

constexpr std::u16string_view kRootName = u"MESSAGES";
// Used only for writing; ReadDocument accepts child elements of any name.
constexpr std::u16string_view kMessageName = u"MESSAGE";
// Room reserved per message before writing, so that a large list grows its text rarely.
constexpr std::size_t kTypicalMessageUnits = 512;

}  // namespace

CSMSList::CSMSList() = default;

// The load result is dropped; a caller that needs it should construct an empty list and call
// LoadXml.
CSMSList::CSMSList(std::u16string_view text) { LoadXml(text); }

void CSMSList::Clear() {
  const std::lock_guard lock(mutex_);
  ClearLocked();
}

// Callers must hold mutex_, as Clear and LoadWith do.
void CSMSList::ClearLocked() {
  username.clear();
  usercode.clear();
  lang_id = kDefaultLangId;
  messages_.clear();
}

void CSMSList::Add(std::unique_ptr<CSMSMessage> message) {
  const std::lock_guard lock(mutex_);
  messages_.push_back(std::move(message));
}

std::size_t CSMSList::Count() const {
  const std::lock_guard lock(mutex_);
  return messages_.size();
}

CSMSMessage* CSMSList::At(std::size_t index) {
  const std::lock_guard lock(mutex_);
  // The lock covers only the lookup; the pointer stays valid until Clear or a load destroys the
  // record.
  return index < messages_.size() ? messages_[index].get() : nullptr;
}

const CSMSMessage* CSMSList::At(std::size_t index) const {
  const std::lock_guard lock(mutex_);
  return index < messages_.size() ? messages_[index].get() : nullptr;
}

HRESULT CSMSList::LoadXml(std::u16string_view text) {
  return LoadWith(text.empty(), [&](CXMLHelper& xml) { return xml.Load(text); });
}

HRESULT CSMSList::LoadXmlUtf8(std::string_view text) {
  return LoadWith(text.empty(), [&](CXMLHelper& xml) { return xml.LoadUtf8(text); });
}

// Clearing comes before parsing, so a failed load leaves an empty or partly filled list, never the
// old content. Guarded turns an exception thrown here into a result code.
HRESULT CSMSList::LoadWith(bool empty, const std::function<HRESULT(CXMLHelper&)>& parse) {
  return Guarded([&] {
    const std::lock_guard lock(mutex_);
    ClearLocked();
    if (empty) return S_OK;
    CXMLHelper xml;
    if (FAILED(parse(xml))) return SMS_E_XML;
    return ReadDocument(xml);
  });
}

HRESULT CSMSList::ReadDocument(CXMLHelper& xml) {
  XmlElement root;
  if (FAILED(xml.FindElement({}, kRootName, std::nullopt, &root))) return SMS_E_XML;
  for (XmlElement child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    auto message = std::make_unique<CSMSMessage>();
    const HRESULT hr = message->ReadXml(xml, child);
    // A record that fails stops the walk: the records already pushed stay, and the header
    // attributes are not read.
    if (FAILED(hr)) return hr;
    messages_.push_back(std::move(message));
  }
  // Missing header attributes keep their cleared values.
  xml.GetText(root, u"username", &username);
  xml.GetText(root, u"usercode", &usercode);
  xml.GetInt(root, u"lang_id", &lang_id);
  return S_OK;
}

HRESULT CSMSList::SaveXml(std::u16string* out) const {
  return Guarded([&] {
    const std::lock_guard lock(mutex_);
    std::u16string text;
    const HRESULT hr = WriteDocument(text);
    // Building into a local string leaves *out untouched when a record fails partway.
    if (SUCCEEDED(hr)) *out = std::move(text);
    return hr;
  });
}

HRESULT CSMSList::SaveXmlUtf8(std::string* out) const {
  std::u16string text;
  const HRESULT hr = SaveXml(&text);
  if (SUCCEEDED(hr)) *out = Utf8FromUtf16(text);
  return hr;
}

HRESULT CSMSList::WriteDocument(std::u16string& text) const {
  // Example: three messages reserve 512 × 4 = 2048 code units.
  text.reserve(kTypicalMessageUnits * (messages_.size() + 1));
  text.push_back(u'<');
  text.append(kRootName);
  AppendXmlAttribute(text, u"username", username);
  AppendXmlAttribute(text, u"usercode", usercode);
  AppendXmlAttribute(text, u"lang_id", lang_id);
  // An empty list becomes one self-closing MESSAGES element carrying only the header.
  if (messages_.empty()) {
    text.append(u"/>");
    return S_OK;
  }
  text.push_back(u'>');
  for (const std::unique_ptr<CSMSMessage>& message : messages_) {
    // Any record failure becomes SMS_E_XML, and SaveXml throws the partial text away.
    if (FAILED(message->WriteXmlText(kMessageName, text))) return SMS_E_XML;
  }
  text.append(u"</");
  text.append(kRootName);
  text.push_back(u'>');
  return S_OK;
}
