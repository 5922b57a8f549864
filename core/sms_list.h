// A batch of messages with its header (user name, user code, language) and its XML form:
// a MESSAGES element carrying the header, holding one element per message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/sms_message.h"
#include "platform/hresult.h"

class CSMSList {
 public:
  /// Language of a list that names none.
  static constexpr std::int32_t kDefaultLangId = 2048;

  /// An empty list.
  CSMSList();

  /// A list loaded from `text` as LoadXml does (a failure leaves what LoadXml leaves).
  explicit CSMSList(std::u16string_view text);

  CSMSList(const CSMSList&) = delete;
  CSMSList& operator=(const CSMSList&) = delete;

  /// Empties the header (`lang_id` back to 2048) and destroys all records.
  void Clear();

  /// Appends `message`; the list owns it from now on.
  void Add(std::unique_ptr<CSMSMessage> message);

  /// The number of records.
  std::size_t Count() const;

  /// The record at `index`, or null past the end. The list keeps ownership.
  CSMSMessage* At(std::size_t index);
  const CSMSMessage* At(std::size_t index) const;

  /// Clears the list and reads the document `text`: every child element of the top-level
  /// MESSAGES element becomes a record, whatever its name (text and other non-element
  /// children are skipped), then the header attributes are read. An empty text gives an
  /// empty list. Returns S_OK; 0xC9000009 when the text does not parse or has no MESSAGES
  /// (records read before a failure stay); E_OUTOFMEMORY.
  HRESULT LoadXml(std::u16string_view text);

  /// LoadXml from UTF-8 text.
  HRESULT LoadXmlUtf8(std::string_view text);

  /// Serialises the list into `*out` (no declaration, no indentation). Returns S_OK, or
  /// 0xC9000009 (`*out` untouched) when the document cannot be built, e.g. a record holds an
  /// invalid timestamp; E_OUTOFMEMORY.
  HRESULT SaveXml(std::u16string* out) const;

  /// SaveXml into UTF-8 text.
  HRESULT SaveXmlUtf8(std::string* out) const;

  // The header. Set them before SaveXml; LoadXml replaces them.
  std::u16string username;
  std::u16string usercode;
  std::int32_t lang_id = kDefaultLangId;

 private:
  void ClearLocked();
  HRESULT LoadWith(bool empty, const std::function<HRESULT(CXMLHelper&)>& parse);
  HRESULT ReadDocument(CXMLHelper& xml);
  HRESULT WriteDocument(std::u16string& text) const;

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<CSMSMessage>> messages_;
};
