// A client's request document, read in two steps so that nobody has message records built
// before proving who they are: first the header of the MESSAGES element, then, once the logon
// checks out, its MESSAGE elements, up to a set number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/sms_list.h"
#include "core/xml_helper.h"
#include "platform/hresult.h"

class RequestDocument {
 public:
  /// Parses `payload` and reads the header. Returns S_OK, or CLIENT_E_BAD_REQUEST when the
  /// payload holds no MESSAGES document.
  HRESULT Parse(std::span<const std::uint8_t> payload);

  const std::u16string& Username() const { return username_; }
  const std::u16string& Usercode() const { return usercode_; }

  /// Fills `list` with the header and one record per MESSAGE element. Returns S_OK;
  /// CLIENT_E_BAD_REQUEST for another element among them or a record that does not read;
  /// CLIENT_E_TOO_MANY_MESSAGES (and `list` left empty) for more than `max_messages`.
  HRESULT ReadMessages(std::size_t max_messages, CSMSList& list);

 private:
  CXMLHelper xml_;
  XmlElement root_;
  std::u16string username_;
  std::u16string usercode_;
  std::int32_t lang_id_ = CSMSList::kDefaultLangId;
};
