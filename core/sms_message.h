// One short message: texts, numbers, times and service identifiers, 24 of them carried as
// attributes of a MESSAGE element. The attribute names, their order and their value forms
// are a wire format shared with the gateway service and the desktop client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/xml_helper.h"
#include "platform/hresult.h"
#include "platform/systemtime.h"

/// What a record holds: the values of CSMSMessage::type.
namespace sms_type {
inline constexpr std::int32_t kUnknown = 0;       // a PDU of no type a record carries
inline constexpr std::int32_t kDeliver = 1;       // a received message (SMS-DELIVER)
inline constexpr std::int32_t kSubmit = 3;        // an outgoing message stored on the device
inline constexpr std::int32_t kSubmitReport = 4;  // BRI submit report: a late answer to a submit
inline constexpr std::int32_t kStatusReport = 5;  // a delivery report (SMS-STATUS-REPORT)
}  // namespace sms_type

/// Which way a record travels: the values of CSMSMessage::direct.
namespace sms_direct {
inline constexpr std::int32_t kUnset = -1;
inline constexpr std::int32_t kOutgoing = 0;
inline constexpr std::int32_t kIncoming = 1;  // as is any other value a peer sends
}  // namespace sms_direct

/// File encodings of SaveText and LoadText.
enum class TextEncoding : int {
  kAnsi = 0,     // the process's ANSI code page
  kOem = 1,      // the OEM code page
  kUtf16LE = 2,  // UTF-16 little-endian without byte-order mark
};

class CSMSMessage {
 public:
  /// A record with every field at its default (see Reset).
  CSMSMessage();

  /// Sets every field to its default: numbers 0 except `module` and `direct` -1, texts empty
  /// except `sender_name` "SMS" and `rule_name` "none", both timestamps the current local
  /// time, the three PDU working octets 0.
  void Reset();

  /// Copies every XML-carried field into `target` and returns it; the target's PDU working
  /// octets are left as they are.
  CSMSMessage& CopyTo(CSMSMessage& target) const;

  /// A new record holding a copy of every XML-carried field (PDU working octets 0).
  std::unique_ptr<CSMSMessage> CopyTo() const;

  /// Resets the record, then reads the attributes of `element` of `xml`'s document. A missing attribute or one
  /// that does not convert leaves its field at the default; for `handle` and the group
  /// fields only the low 8 bits of the integer are kept. Returns S_OK, or E_OUTOFMEMORY.
  HRESULT ReadXml(CXMLHelper& xml, XmlElement element);

  /// Sets the 24 attributes on `element` of `xml`'s document in wire order; the first failure stops the
  /// writing and is returned (E_INVALIDARG for a timestamp that is not a valid date).
  HRESULT WriteXml(CXMLHelper& xml, XmlElement element) const;

  /// Appends the element `element_name` with all 24 attributes, as WriteXml on a fresh
  /// element followed by serialisation would write it, straight to text. E_INVALIDARG when a
  /// timestamp is not a valid date (what was appended is then incomplete).
  HRESULT WriteXmlText(std::u16string_view element_name, std::u16string& out) const;

  /// Writes `sms_text` in `encoding` as the whole content of the file at `path` (created or
  /// truncated; bytes written as they are). Returns S_OK, E_INVALIDARG for an unknown
  /// encoding, or the system error as a 0x8007xxxx code.
  HRESULT SaveText(const std::filesystem::path& path, TextEncoding encoding) const;

  /// Reads the whole file at `path` in `encoding` into `sms_text`, up to the first zero
  /// character, and sets `phone` to the file's name (extension included). Other fields are
  /// left as they are. Returns S_OK, E_INVALIDARG for an unknown encoding, or the system
  /// error as a 0x8007xxxx code (the record then unchanged).
  HRESULT LoadText(const std::filesystem::path& path, TextEncoding encoding);

  std::uint8_t handle = 0;        // message reference (TP-MR)
  std::int32_t type = sms_type::kUnknown;  // one of sms_type
  std::u16string sms_text;        // message text
  std::u16string phone;           // the other party's number
  std::u16string sc_phone;        // service-centre number
  SYSTEMTIME sc_time;             // service-centre time stamp
  SYSTEMTIME time;                // event time (discharge time of a status report)
  std::uint8_t group_id = 0;      // concatenation reference
  std::uint8_t group_count = 0;   // parts of the long message, 0 = not a part
  std::uint8_t group_index = 0;   // 1-based part number
  std::int32_t module = -1;       // module (SIM channel) of the device
  std::int32_t module_index = 0;  // index in device memory
  HRESULT errcode = 0;            // result code of the last operation
  std::u16string errmsg;          // error text
  std::int32_t direct = sms_direct::kUnset;
  std::int32_t process = 0;       // processing state
  std::int32_t id = 0;            // the service's identifiers
  std::int32_t id_user = 0;
  std::int32_t id_thread = 0;
  std::int32_t id_module = 0;
  std::int32_t id_rule = 0;
  std::int32_t id_action = 0;
  std::u16string sender_name;     // sender as shown to users
  std::u16string rule_name;       // rule that handled the message

  // Working values of the PDU codec; never written to XML and not copied by CopyTo.
  std::uint8_t first_octet = 0;
  std::uint8_t protocol_id = 0;
  std::uint8_t data_coding = 0;
};
