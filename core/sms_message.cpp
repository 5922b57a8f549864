/*
 * Gives a message record its reset defaults, copying, XML reading and writing, and plain-text file
 * input and output. The XML-carried fields are listed once in kFields as member pointers of four
 * kinds held in a variant. Copying, reading, DOM writing and direct text writing all walk that
 * table and dispatch on the kind through std::visit, so a field added to the table takes part in
 * all four. Reading resets the record and then fills fields from matching attributes. Writing
 * fails as a whole when a timestamp is not a valid date. The text-file pair touches only the
 * message text and, when loading, the phone.
 */
#include "core/sms_message.h"

#include <array>
#include <bitset>
#include <cstring>
#include <variant>

#include "core/component_guard.h"
#include "core/text_file.h"
#include "core/xml_text.h"
#include "core/xml_value.h"
#include "platform/codepage.h"
#include "platform/utf.h"

namespace {

using TextField = std::u16string CSMSMessage::*;
using IntField = std::int32_t CSMSMessage::*;
using ByteField = std::uint8_t CSMSMessage::*;  // stored from the low 8 bits of an integer
using TimeField = SYSTEMTIME CSMSMessage::*;
using FieldRef = std::variant<TextField, IntField, ByteField, TimeField>;

// One table row: the attribute name in ASCII and the member it maps to.
struct Field {
  const char* name;
  FieldRef member;
};

// The XML-carried fields in the order WriteXml sets them.
constexpr std::array<Field, 24> kFields{{
    {"sms_text", &CSMSMessage::sms_text},
    {"handle", &CSMSMessage::handle},
    {"type", &CSMSMessage::type},
    {"phone", &CSMSMessage::phone},
    {"sc_phone", &CSMSMessage::sc_phone},
    {"module", &CSMSMessage::module},
    {"module_index", &CSMSMessage::module_index},
    {"time", &CSMSMessage::time},
    {"sc_time", &CSMSMessage::sc_time},
    {"group_id", &CSMSMessage::group_id},
    {"group_count", &CSMSMessage::group_count},
    {"group_index", &CSMSMessage::group_index},
    {"errcode", &CSMSMessage::errcode},
    {"errmsg", &CSMSMessage::errmsg},
    {"direct", &CSMSMessage::direct},
    {"process", &CSMSMessage::process},
    {"id", &CSMSMessage::id},
    {"id_user", &CSMSMessage::id_user},
    {"id_thread", &CSMSMessage::id_thread},
    {"id_module", &CSMSMessage::id_module},
    {"id_rule", &CSMSMessage::id_rule},
    {"id_action", &CSMSMessage::id_action},
    {"sender_name", &CSMSMessage::sender_name},
    {"rule_name", &CSMSMessage::rule_name},
}};

// The attribute names in UTF-16, for writing straight to text.
const std::u16string& WideFieldName(std::size_t index) {
  // Built once on first use; each byte of a name widens to one UTF-16 unit, so the names must stay
  // ASCII.
  static const std::array<std::u16string, kFields.size()> names = [] {
    std::array<std::u16string, kFields.size()> wide;
    for (std::size_t i = 0; i < kFields.size(); ++i)
      wide[i].assign(kFields[i].name, kFields[i].name + std::strlen(kFields[i].name));
    return wide;
  }();
  return names[index];
}

// Merges lambdas into one visitor with a call operator for each field kind.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The table index of attribute `name`, searching from `hint` onwards: documents written by
// WriteXml list the attributes in table order, so the first comparison usually matches.
std::optional<std::size_t> FindField(const char* name, std::size_t hint) {
  for (std::size_t step = 0; step < kFields.size(); ++step) {
    // The search wraps around: with hint 23 and the name "sms_text", step 1 gives index 0 and
    // matches.
    const std::size_t index = (hint + step) % kFields.size();
    if (std::strcmp(kFields[index].name, name) == 0) return index;
  }
  return std::nullopt;
}

// Stores `value` into the field of `message`; a value that does not convert is ignored.
void ReadField(CSMSMessage& message, const FieldRef& member, std::string_view value) {
  std::visit(Overloaded{
                 [&](TextField f) { message.*f = Utf16FromUtf8(value); },
                 [&](IntField f) {
                   // A value that does not parse leaves the field at its reset default.
                   if (const auto number = ParseXmlInt(value)) message.*f = *number;
                 },
                 [&](ByteField f) {
                   // Only the low byte is kept, so 300 stores 44.
                   if (const auto number = ParseXmlInt(value))
                     message.*f = static_cast<std::uint8_t>(*number & 0xFF);
                 },
                 [&](TimeField f) {
                   if (const auto time = ParseXmlTime(value)) message.*f = *time;
                 },
             },
             member);
}

// The text form of the field in `scratch` (reused between fields), or nothing for a
// timestamp that is not a valid date.
std::optional<std::string_view> FormatField(const CSMSMessage& message, const FieldRef& member,
                                            std::string& scratch) {
  // The 32-bit fields and the byte fields both widen to 64 bits for formatting.
  auto number = [&](std::int64_t value) {
    scratch.assign(XmlNumber(value).c_str());
    return std::optional<std::string_view>(scratch);
  };
  return std::visit(Overloaded{
                        [&](TextField f) {
                          scratch.clear();
                          AppendUtf8(message.*f, scratch);
                          return std::optional<std::string_view>(scratch);
                        },
                        [&](IntField f) { return number(message.*f); },
                        [&](ByteField f) { return number(message.*f); },
                        [&](TimeField f) -> std::optional<std::string_view> {
                          // A timestamp that is not a valid date yields nothing, which WriteXml
                          // turns into E_INVALIDARG.
                          const std::optional<XmlNumber> ticks = FormatXmlTime(message.*f);
                          if (!ticks) return std::nullopt;
                          scratch.assign(ticks->c_str());
                          return scratch;
                        },
                    },
                    member);
}

void CopyField(const CSMSMessage& from, CSMSMessage& to, const FieldRef& member) {
  // One generic lambda serves all four kinds, since each member pointer reads and writes a field
  // of its own type.
  std::visit([&](auto f) { to.*f = from.*f; }, member);
}

bool IsKnownEncoding(TextEncoding encoding) {
  return encoding == TextEncoding::kAnsi || encoding == TextEncoding::kOem ||
         encoding == TextEncoding::kUtf16LE;
}

std::string EncodeText(std::u16string_view text, TextEncoding encoding) {
  // The ANSI and OEM code pages go through the platform conversion; the only other known encoding
  // is UTF-16LE.
  if (encoding == TextEncoding::kAnsi) return WideToMultiByte(CP_ACP, text);
  if (encoding == TextEncoding::kOem) return WideToMultiByte(CP_OEMCP, text);
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    // Low byte first, with no byte-order mark: u'A' becomes the bytes 0x41, 0x00.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Decodes file content, stopping at the first zero character (a byte in the single-byte
// pages, a code unit in UTF-16); an odd trailing byte of UTF-16 is dropped.
std::u16string DecodeText(std::string_view bytes, TextEncoding encoding) {
  if (encoding != TextEncoding::kUtf16LE) {
    const unsigned codepage = encoding == TextEncoding::kAnsi ? CP_ACP : CP_OEMCP;
    // Bytes after the first zero are dropped before conversion; with no zero, find returns npos
    // and substr keeps everything.
    return MultiByteToWide(codepage, bytes.substr(0, bytes.find('\0')));
  }
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // The condition i + 1 < size drops an odd last byte, so five bytes give two code units.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8);
    // A zero unit ends the text like a terminator, even with data after it.
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

CSMSMessage::CSMSMessage() { Reset(); }

void CSMSMessage::Reset() {
  handle = 0;
  type = 0;
  sms_text.clear();
  phone.clear();
  sc_phone.clear();
  // Both timestamps start at the local time of construction or reset, so a record read from XML
  // without time attributes carries the moment it was read.
  time = GetLocalTime();
  sc_time = time;
  group_id = group_count = group_index = 0;
  module = -1;
  module_index = 0;
  errcode = S_OK;
  errmsg.clear();
  direct = sms_direct::kUnset;
  process = 0;
  id = id_user = id_thread = id_module = id_rule = id_action = 0;
  sender_name = u"SMS";
  rule_name = u"none";
  // These three fields are not in kFields, so XML never carries them.
  first_octet = protocol_id = data_coding = 0;
}

CSMSMessage& CSMSMessage::CopyTo(CSMSMessage& target) const {
  // Copies exactly the table fields over the target's, in table order; the target's first_octet,
  // protocol_id and data_coding keep their values.
  for (const Field& field : kFields) CopyField(*this, target, field.member);
  return target;
}

// The new record starts from Reset defaults, so its fields outside the table hold those defaults.
std::unique_ptr<CSMSMessage> CSMSMessage::CopyTo() const {
  auto target = std::make_unique<CSMSMessage>();
  CopyTo(*target);
  return target;
}

HRESULT CSMSMessage::ReadXml(CXMLHelper& /*xml*/, XmlElement element) {
  return Guarded([&] {
    // Resetting first gives every absent attribute its default instead of a value left from
    // earlier use.
    Reset();
    // One pass over the attributes instead of a search per field. As with a search, the
    // first attribute of a name counts and later duplicates are ignored.
    std::bitset<kFields.size()> seen;
    std::size_t hint = 0;
    for (pugi::xml_attribute attr = element.first_attribute(); attr; attr = attr.next_attribute()) {
      const std::optional<std::size_t> index = FindField(attr.name(), hint);
      // Unknown attribute names are skipped, and only the first attribute of each name counts.
      if (!index || seen[*index]) continue;
      seen.set(*index);
      // The next search starts after the matched field: after "handle" (index 1), the search for
      // "type" hits index 2 at once.
      hint = *index + 1;
      ReadField(*this, kFields[*index].member, attr.value());
    }
    return S_OK;
  });
}

HRESULT CSMSMessage::WriteXml(CXMLHelper& /*xml*/, XmlElement element) const {
  return Guarded([&] {
    // A fresh element (the usual case) takes its attributes without a search for each.
    const bool fresh = !element.first_attribute();
    std::string scratch;
    for (const Field& field : kFields) {
      const std::optional<std::string_view> value = FormatField(*this, field.member, scratch);
      // An invalid timestamp stops the write with E_INVALIDARG, and the attributes already set
      // stay on the element.
      if (!value) return E_INVALIDARG;
      const HRESULT hr = fresh ? CXMLHelper::AppendUtf8Attribute(element, field.name, *value)
                               : CXMLHelper::SetUtf8(element, field.name, *value);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

// Appends the element straight to out without a DOM; on failure out keeps the partial text, and
// the caller must discard it.
HRESULT CSMSMessage::WriteXmlText(std::u16string_view element_name, std::u16string& out) const {
  return Guarded([&] {
    out.push_back(u'<');
    out.append(element_name);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      const Field& field = kFields[i];
      const std::u16string& name = WideFieldName(i);
      const HRESULT hr = std::visit(
          Overloaded{
              [&](TextField f) { AppendXmlAttribute(out, name, this->*f); return S_OK; },
              [&](IntField f) { AppendXmlAttribute(out, name, this->*f); return S_OK; },
              [&](ByteField f) { AppendXmlAttribute(out, name, this->*f); return S_OK; },
              [&](TimeField f) {
                // The timestamp is written as the tick count from SystemTimeToFileTime; a date it
                // rejects fails the whole element.
                const std::optional<std::int64_t> ticks = SystemTimeToFileTime(this->*f);
                if (!ticks) return E_INVALIDARG;
                AppendXmlAttribute(out, name, *ticks);
                return S_OK;
              },
          },
          field.member);
      if (FAILED(hr)) return hr;
    }
    out.append(u"/>");
    return S_OK;
  });
}

// Only sms_text is written, with no terminator or byte-order mark.
HRESULT CSMSMessage::SaveText(const std::filesystem::path& path, TextEncoding encoding) const {
  return Guarded([&] {
    // Any encoding outside the three known ones is refused before the file is touched.
    if (!IsKnownEncoding(encoding)) return E_INVALIDARG;
    return WriteFileBytes(path, EncodeText(sms_text, encoding));
  });
}

HRESULT CSMSMessage::LoadText(const std::filesystem::path& path, TextEncoding encoding) {
  return Guarded([&] {
    if (!IsKnownEncoding(encoding)) return E_INVALIDARG;
    std::string bytes;
    const HRESULT hr = ReadFileBytes(path, &bytes);
    if (FAILED(hr)) return hr;
    // Nothing is reset, so only sms_text and phone change.
    sms_text = DecodeText(bytes, encoding);
    // The file's name, extension included, becomes the phone: a file named 12345.txt gives the
    // phone "12345.txt".
    phone = Utf16FromUtf8(path.filename().native());
    return S_OK;
  });
}
