/*
 * Builds and reads the payloads of data-command packets. Text travels as UTF-16LE code units
 * followed by two zero bytes. Requests are MESSAGES documents stamped with the user's username and
 * usercode. Replies are either loaded into a CSMSList or read as an ERROR element with a message
 * and a code. The XML work runs inside Guarded, which turns the lambda's outcome into the HRESULT
 * returned.
 */
#include "session/data_command.h"

#include "core/component_guard.h"
#include "core/result_codes.h"
#include "core/xml_helper.h"
#include "session/session_commands.h"

namespace {

constexpr std::u16string_view kEmptyRequest = u"<MESSAGES/>";
constexpr std::u16string_view kListElement = u"MESSAGES";
constexpr std::u16string_view kErrorElement = u"ERROR";

// The ERROR element at the top of `xml`'s document or under its top-level MESSAGES element.
XmlElement FindErrorElement(const CXMLHelper& xml) {
  // When neither place has an ERROR element, `found` stays default-constructed, and the caller
  // tests it for that.
  XmlElement found;
  if (SUCCEEDED(xml.FindElement({}, kErrorElement, std::nullopt, &found))) return found;
  XmlElement list;
  if (SUCCEEDED(xml.FindElement({}, kListElement, std::nullopt, &list)))
    xml.FindElement(list, kErrorElement, std::nullopt, &found);
  return found;
}

}  // namespace

PacketHeader DataCommandHeader(std::uint16_t command) {
  PacketHeader header;
  header.DestinationThreadID = kDataThreadID;
  header.CommandClass = CLASS_DATA;
  header.Command = command;
  return header;
}

std::vector<std::uint8_t> PayloadFromText(std::u16string_view document) {
  std::vector<std::uint8_t> payload;
  // Each code unit takes two bytes, and the terminator takes two more. For example, u"AB" becomes
  // 41 00 42 00 00 00.
  payload.reserve(2 * document.size() + 2);
  for (const char16_t unit : document) {
    payload.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    payload.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  payload.insert(payload.end(), {0, 0});
  return payload;
}

std::u16string TextFromPayload(std::span<const std::uint8_t> payload) {
  std::u16string text;
  // The `i + 1 < size` condition stops before a lone last byte. A five-byte payload yields the
  // units at offsets 0 and 2 only.
  for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
    const auto unit = static_cast<char16_t>(payload[i] | payload[i + 1] << 8);
    // Reading stops at the first NUL, so a payload made by PayloadFromText gives back its
    // document, while text after an embedded NUL is lost.
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}

HRESULT BuildRequestPayload(std::u16string_view document, const SessionCredentials& user,
                            std::vector<std::uint8_t>& payload) {
  return Guarded([&] {
    CXMLHelper xml;
    XmlElement root;
    // The chain stops at the first failure, and `payload` is assigned only after every step
    // succeeds.
    if (FAILED(xml.Load(document.empty() ? kEmptyRequest : document)) ||
        FAILED(xml.FindElement({}, kListElement, std::nullopt, &root)) ||
        FAILED(xml.SetValue(root, u"username", user.username)) ||
        FAILED(xml.SetValue(root, u"usercode", user.usercode)))
      return SMS_E_XML;
    payload = PayloadFromText(xml.Save());
    return S_OK;
  });
}

HRESULT ReadListPayload(std::span<const std::uint8_t> payload, CSMSList& list) {
  return Guarded([&] {
    const std::u16string text = TextFromPayload(payload);
    // Non-empty text returns LoadXml's own result unchanged.
    if (!text.empty()) return list.LoadXml(text);
    list.Clear();
    return S_FALSE;
  });
}

HRESULT BuildErrorPayload(std::u16string_view message, std::int32_t code,
                          std::vector<std::uint8_t>& payload) {
  return Guarded([&] {
    CXMLHelper xml;
    XmlElement error;
    // A fresh document is built with ERROR as its top-level element.
    if (FAILED(xml.AppendElement({}, kErrorElement, std::nullopt, &error)) ||
        FAILED(xml.SetValue(error, u"message", message)) || FAILED(xml.SetValue(error, u"code", code)))
      return SMS_E_XML;
    payload = PayloadFromText(xml.Save());
    return S_OK;
  });
}

HRESULT ReadErrorPayload(std::span<const std::uint8_t> payload, std::u16string& message,
                         std::int32_t& code) {
  return Guarded([&] {
    const std::u16string text = TextFromPayload(payload);
    // Empty text returns before any parsing, leaving both outputs as they were.
    if (text.empty()) return S_FALSE;
    CXMLHelper xml;
    if (FAILED(xml.Load(text))) return SMS_E_XML;
    const XmlElement error = FindErrorElement(xml);
    if (!error) return SMS_E_XML;
    // The results of GetText and GetInt are not checked, so a missing attribute does not turn S_OK
    // into a failure.
    xml.GetText(error, u"message", &message);
    xml.GetInt(error, u"code", &code);
    return S_OK;
  });
}
