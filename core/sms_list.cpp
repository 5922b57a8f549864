#include "core/sms_list.h"

#include <optional>

#include "core/component_guard.h"
#include "core/result_codes.h"
#include "core/xml_helper.h"

namespace {

constexpr std::u16string_view kRootName = u"MESSAGES";
constexpr std::u16string_view kMessageName = u"MESSAGE";

// A failure of the document itself is reported as the batch code; running out of memory
// keeps its own code.
HRESULT AsListResult(HRESULT hr) {
  return SUCCEEDED(hr) || hr == E_OUTOFMEMORY ? hr : SMS_E_XML;
}

}  // namespace

CSMSList::CSMSList() = default;

CSMSList::CSMSList(std::u16string_view text) { LoadXml(text); }

void CSMSList::Clear() {
  const std::lock_guard lock(mutex_);
  ClearLocked();
}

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
  return SaveWith([&](const CXMLHelper& xml) { *out = xml.Save(); });
}

HRESULT CSMSList::SaveXmlUtf8(std::string* out) const {
  return SaveWith([&](const CXMLHelper& xml) { *out = xml.SaveUtf8(); });
}

HRESULT CSMSList::SaveWith(const std::function<void(const CXMLHelper&)>& serialise) const {
  return Guarded([&] {
    const std::lock_guard lock(mutex_);
    CXMLHelper xml;
    const HRESULT hr = BuildDocument(xml);
    if (SUCCEEDED(hr)) serialise(xml);
    return hr;
  });
}

HRESULT CSMSList::BuildDocument(CXMLHelper& xml) const {
  XmlElement root;
  HRESULT hr = xml.AppendElement({}, kRootName, std::nullopt, &root);
  if (SUCCEEDED(hr)) hr = xml.SetValue(root, u"username", username);
  if (SUCCEEDED(hr)) hr = xml.SetValue(root, u"usercode", usercode);
  if (SUCCEEDED(hr)) hr = xml.SetValue(root, u"lang_id", lang_id);
  for (std::size_t i = 0; i < messages_.size() && SUCCEEDED(hr); ++i) {
    XmlElement element;
    hr = xml.AppendElement(root, kMessageName, std::nullopt, &element);
    if (SUCCEEDED(hr)) hr = messages_[i]->WriteXml(xml, element);
  }
  return AsListResult(hr);
}
