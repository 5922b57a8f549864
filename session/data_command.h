// The data commands' packets and payloads: MESSAGES documents as UTF-16LE text with one
// UTF-16 NUL after them, the user's name and password in the root element.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/sms_list.h"
#include "platform/hresult.h"
#include "session/packet_header.h"

/// The header of a data command request: class 2, `command`, addressed to the data thread;
/// every other field 0.
PacketHeader DataCommandHeader(std::uint16_t command);

/// The user a request speaks for.
struct SessionCredentials {
  std::u16string username;
  std::u16string usercode;
};

/// The payload of a request: `document` (empty = "<MESSAGES/>") with `username` and
/// `usercode` set on its top-level MESSAGES element, everything else kept as it is. Returns
/// S_OK; SMS_E_XML (`payload` untouched) when the document does not parse or has no
/// MESSAGES element; E_OUTOFMEMORY.
HRESULT BuildRequestPayload(std::u16string_view document, const SessionCredentials& user,
                            std::vector<std::uint8_t>& payload);

/// The payload carrying `document` as it is: its UTF-16LE text and a UTF-16 NUL.
std::vector<std::uint8_t> PayloadFromText(std::u16string_view document);

/// The text of a payload: its UTF-16LE code units up to the first NUL (an odd last byte is
/// ignored). An empty payload gives an empty text.
std::u16string TextFromPayload(std::span<const std::uint8_t> payload);

/// Reads a reply payload into `list`. Returns S_FALSE (the list cleared) for a payload with
/// no text (empty, or a NUL first), which carries no document at all; S_OK for a loaded MESSAGES document, even one
/// without messages; SMS_E_XML when the payload is not such a document.
HRESULT ReadListPayload(std::span<const std::uint8_t> payload, CSMSList& list);

/// The payload of an SMS_ERROR reply: a top-level ERROR element with `message` and `code`.
/// Returns S_OK, SMS_E_XML when the document cannot be built, or E_OUTOFMEMORY.
HRESULT BuildErrorPayload(std::u16string_view message, std::int32_t code,
                          std::vector<std::uint8_t>& payload);

/// Reads an SMS_ERROR payload: the `message` and `code` of its ERROR element (top-level,
/// or a child of the top-level MESSAGES element). Returns S_FALSE (outputs untouched) for a
/// payload with no text; S_OK; SMS_E_XML when there is no ERROR element. A missing attribute leaves its
/// output untouched.
HRESULT ReadErrorPayload(std::span<const std::uint8_t> payload, std::u16string& message,
                         std::int32_t& code);
