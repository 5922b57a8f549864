/*
 * Parses a client request payload as XML with a MESSAGES root, keeping its username, usercode and
 * lang_id. On demand it reads the MESSAGE children into a CSMSList. Parse must succeed before
 * ReadMessages, which walks the root that Parse found.
 */
#include "gateway/clients/request_document.h"

#include <memory>
#include <string_view>

#include "gateway/common/gateway_codes.h"
#include "session/data_command.h"

namespace {

constexpr std::u16string_view kRootName = u"MESSAGES";
constexpr std::string_view kMessageName = "MESSAGE";

}  // namespace

HRESULT RequestDocument::Parse(std::span<const std::uint8_t> payload) {
  const std::u16string text = TextFromPayload(payload);
  if (text.empty() || FAILED(xml_.Load(text)) || FAILED(xml_.FindElement({}, kRootName, std::nullopt, &root_)))
    return CLIENT_E_BAD_REQUEST;
  xml_.GetText(root_, u"username", &username_);
  xml_.GetText(root_, u"usercode", &usercode_);
  xml_.GetInt(root_, u"lang_id", &lang_id_);
  return S_OK;
}

HRESULT RequestDocument::ReadMessages(std::size_t max_messages, CSMSList& list) {
  list.Clear();
  std::size_t count = 0;
  // This first pass checks every element's name and the count before any record is built: with a
  // limit of 10000, the 10001st MESSAGE ends the request without allocating one.
  for (XmlElement child = root_.first_child(); child; child = child.next_sibling()) {
    // Text and comment nodes between the elements are skipped in both passes.
    if (child.type() != pugi::node_element) continue;
    if (kMessageName != child.name()) return CLIENT_E_BAD_REQUEST;
    if (++count > max_messages) return CLIENT_E_TOO_MANY_MESSAGES;
  }
  for (XmlElement child = root_.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    auto message = std::make_unique<CSMSMessage>();
    if (FAILED(message->ReadXml(xml_, child))) return CLIENT_E_BAD_REQUEST;
    list.Add(std::move(message));
  }
  list.username = username_;
  list.usercode = usercode_;
  list.lang_id = lang_id_;
  return S_OK;
}
