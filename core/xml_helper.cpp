#include "core/xml_helper.h"

#include <algorithm>
#include <cstring>

#include "core/xml_value.h"
#include "platform/utf.h"

namespace {

// Entities and CDATA are decoded; comments and processing instructions stay, since a
// component hands back any content of its configuration document it does not know; the
// declaration is dropped, as serialisation writes none. Whitespace in attribute values is deliberately not normalised and line ends are
// not folded, so that texts come back exactly as they were written.
constexpr unsigned kParseFlags =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_comments | pugi::parse_pi;
constexpr unsigned kFormatFlags = pugi::format_raw | pugi::format_no_declaration;

// Collects pugixml's output in a string of any code-unit width. The document holds valid
// UTF-8 only (texts enter through the converter), so pugixml's own UTF-16 output is exact
// and saves a second pass over the text.
template <class Text>
class StringWriter : public pugi::xml_writer {
 public:
  using Unit = typename Text::value_type;
  explicit StringWriter(Text& out) : out_(out) {}
  // pugixml hands over whole code units; the tail byte is kept should one ever be split.
  void write(const void* data, size_t size) override {
    std::string_view bytes(static_cast<const char*>(data), size);
    if (!pending_.empty()) {
      const std::size_t take = std::min(sizeof(Unit) - pending_.size(), bytes.size());
      pending_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (pending_.size() < sizeof(Unit)) return;
      Append(pending_);
      pending_.clear();
    }
    const std::size_t whole = bytes.size() - bytes.size() % sizeof(Unit);
    Append(bytes.substr(0, whole));
    pending_.assign(bytes.substr(whole));
  }

 private:
  void Append(std::string_view bytes) {
    const std::size_t old_size = out_.size();
    out_.resize(old_size + bytes.size() / sizeof(Unit));
    std::memcpy(out_.data() + old_size, bytes.data(), bytes.size());
  }

  Text& out_;
  std::string pending_;
};

// A conservative XML name test: ASCII letters, digits and "_:-." (not leading with a digit,
// '-' or '.'), and any non-ASCII character. Locale-free on purpose.
bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == ':' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsXmlName(std::string_view name) {
  if (name.empty()) return false;
  const char first = name.front();
  if ((first >= '0' && first <= '9') || first == '-' || first == '.') return false;
  for (const char c : name)
    if (!IsNameByte(c)) return false;
  return true;
}

bool HasNameAttribute(XmlElement element, const std::string& value) {
  const pugi::xml_attribute attr = element.attribute("name");
  return attr && value == attr.value();
}

// The attribute's value, or nothing when the element or the attribute is missing.
std::optional<std::string_view> FindValue(XmlElement element, std::u16string_view attr) {
  const pugi::xml_attribute found = element.attribute(Utf8FromUtf16(attr).c_str());
  if (!found) return std::nullopt;
  return std::string_view(found.value());
}

}  // namespace

CXMLHelper::CXMLHelper() = default;

HRESULT CXMLHelper::Load(std::u16string_view text) {
  Reset();
  AppendUtf8(text, buffer_);
  return ParseBuffer();
}

HRESULT CXMLHelper::LoadUtf8(std::string_view text) {
  Reset();
  buffer_.assign(text);
  return ParseBuffer();
}

HRESULT CXMLHelper::ParseBuffer() {
  // Parsing in place spares a copy of the text; buffer_ lives as long as the document.
  const pugi::xml_parse_result result = document_.load_buffer_inplace(
      buffer_.data(), buffer_.size(), kParseFlags, pugi::encoding_utf8);
  if (result) return S_OK;
  Reset();
  return E_FAIL;
}

std::u16string CXMLHelper::Save() const {
  std::u16string out;
  StringWriter writer(out);
  document_.save(writer, "", kFormatFlags, pugi::encoding_utf16_le);
  return out;
}

std::string CXMLHelper::SaveUtf8() const {
  std::string out;
  StringWriter writer(out);
  document_.save(writer, "", kFormatFlags, pugi::encoding_utf8);
  return out;
}

void CXMLHelper::Reset() {
  document_.reset();
  buffer_.clear();
}

HRESULT CXMLHelper::FindElement(XmlElement parent, std::u16string_view name,
                                std::optional<std::u16string_view> name_value,
                                XmlElement* out) const {
  *out = XmlElement();
  const XmlElement scope = parent ? parent : static_cast<XmlElement>(document_);
  const std::string wanted = Utf8FromUtf16(name);
  const std::optional<std::string> wanted_name =
      name_value ? std::optional(Utf8FromUtf16(*name_value)) : std::nullopt;
  for (XmlElement child = scope.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || wanted != child.name()) continue;
    if (wanted_name && !HasNameAttribute(child, *wanted_name)) continue;
    *out = child;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CXMLHelper::AppendElement(XmlElement parent, std::u16string_view name,
                                  std::optional<std::u16string_view> name_value,
                                  XmlElement* out) {
  *out = XmlElement();
  const std::string utf8_name = Utf8FromUtf16(name);
  if (!IsXmlName(utf8_name)) return E_INVALIDARG;
  XmlElement scope = parent ? parent : static_cast<XmlElement>(document_);
  XmlElement child = scope.append_child(utf8_name.c_str());
  if (!child) return E_FAIL;
  if (name_value && !name_value->empty()) {
    const HRESULT hr = SetUtf8(child, "name", Utf8FromUtf16(*name_value));
    if (FAILED(hr)) {
      scope.remove_child(child);
      return hr;
    }
  }
  *out = child;
  return S_OK;
}

HRESULT CXMLHelper::GetText(XmlElement element, std::u16string_view attr,
                            std::u16string* out) const {
  const std::optional<std::string_view> value = FindValue(element, attr);
  if (!value) return E_FAIL;
  *out = Utf16FromUtf8(*value);
  return S_OK;
}

HRESULT CXMLHelper::GetInt(XmlElement element, std::u16string_view attr,
                           std::int32_t* out) const {
  const std::optional<std::string_view> value = FindValue(element, attr);
  if (!value) return E_FAIL;
  const std::optional<std::int32_t> number = ParseXmlInt(*value);
  if (!number) return DISP_E_TYPEMISMATCH;
  *out = *number;
  return S_OK;
}

HRESULT CXMLHelper::GetTime(XmlElement element, std::u16string_view attr,
                            SYSTEMTIME* out) const {
  const std::optional<std::string_view> value = FindValue(element, attr);
  if (!value) return E_FAIL;
  const std::optional<SYSTEMTIME> time = ParseXmlTime(*value);
  if (!time) return DISP_E_TYPEMISMATCH;
  *out = *time;
  return S_OK;
}

HRESULT CXMLHelper::SetValue(XmlElement element, std::u16string_view attr, std::int32_t value) {
  return SetUtf8(element, Utf8FromUtf16(attr).c_str(), XmlNumber(value).c_str());
}

HRESULT CXMLHelper::SetValue(XmlElement element, std::u16string_view attr,
                             std::u16string_view value) {
  return SetUtf8(element, Utf8FromUtf16(attr).c_str(), Utf8FromUtf16(value));
}

HRESULT CXMLHelper::SetTime(XmlElement element, std::u16string_view attr,
                            const SYSTEMTIME& value) {
  const std::optional<XmlNumber> ticks = FormatXmlTime(value);
  if (!ticks) return E_INVALIDARG;
  return SetUtf8(element, Utf8FromUtf16(attr).c_str(), ticks->c_str());
}

HRESULT CXMLHelper::SetUtf8(XmlElement element, const char* attr, std::string_view value) {
  if (element.type() != pugi::node_element) return E_FAIL;
  if (!IsXmlName(attr)) return E_INVALIDARG;
  pugi::xml_attribute target = element.attribute(attr);
  if (!target) return AppendUtf8Attribute(element, attr, value);
  return target.set_value(value.data(), value.size()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CXMLHelper::AppendUtf8Attribute(XmlElement element, const char* attr,
                                        std::string_view value) {
  if (element.type() != pugi::node_element) return E_FAIL;
  pugi::xml_attribute target = element.append_attribute(attr);
  if (!target || !target.set_value(value.data(), value.size())) return E_OUTOFMEMORY;
  return S_OK;
}
