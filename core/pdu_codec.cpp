/*
 * Builds an SMS-SUBMIT as hexadecimal text and parses received PDUs into a CSMSMessage. Building
 * converts the wide text to the ANSI code page and lets the user-data planner choose the coding
 * and cut the text. It then counts the octets exactly, so the output string is sized once, and
 * writes the fields in order. Parsing reads the service-centre address and the first octet, then
 * takes the record type from the first octet's low two bits and reads the layout for that type. An
 * exception in either direction becomes E_FAIL.
 */
#include "core/pdu_codec.h"

#include <array>
#include <span>

#include "core/pdu_address.h"
#include "core/pdu_hex.h"
#include "core/pdu_timestamp.h"
#include "core/pdu_user_data.h"
#include "platform/codepage.h"

namespace {

constexpr std::uint8_t kNoServiceCentre = 0x00;     // the device uses its stored centre
constexpr std::uint8_t kSubmitFirstOctet = 0x31;    // SUBMIT, relative validity, report wanted
constexpr std::uint8_t kMessageReference = 0x00;    // the device assigns the reference
constexpr std::uint8_t kProtocolId = 0x00;
constexpr std::uint8_t kValidityLongest = 0xFF;     // 63 weeks
// Service centre, first octet, reference, protocol identifier, coding, validity period.
constexpr std::size_t kFixedSubmitOctets = 6;

// Record type by the message-type indicator, the first octet's two low bits.
constexpr std::int32_t kTypeOfIndicator[] = {sms_type::kDeliver, sms_type::kSubmit,
                                             sms_type::kStatusReport, sms_type::kUnknown};

bool ParseDeliver(PduHexReader& reader, CSMSMessage& message) {
  // SMS-DELIVER order: originator address, protocol identifier, coding, service-centre time stamp,
  // then user data, which needs the first octet for its header flag and the coding for its
  // alphabet.
  return ReadPartyAddress(reader, message.phone) && reader.Read(message.protocol_id) &&
         reader.Read(message.data_coding) && ReadTimestamp(reader, message.sc_time) &&
         ReadUserData(reader, message.first_octet, message.data_coding, message);
}

bool ParseStatusReport(PduHexReader& reader, CSMSMessage& message) {
  std::uint8_t status = 0;
  // SMS-STATUS-REPORT order: the reference read into handle, recipient address, service-centre
  // time stamp, discharge time, then the status octet, kept in errcode.
  if (!reader.Read(message.handle) || !ReadPartyAddress(reader, message.phone) ||
      !ReadTimestamp(reader, message.sc_time) || !ReadTimestamp(reader, message.time) ||
      !reader.Read(status))
    return false;
  message.errcode = status;
  return true;
}

bool ParseAfterFirstOctet(PduHexReader& reader, CSMSMessage& message) {
  switch (message.type) {
    case sms_type::kDeliver: return ParseDeliver(reader, message);
    case sms_type::kStatusReport: return ParseStatusReport(reader, message);
    default: return true;  // a stored SUBMIT, or a type the record does not carry
  }
}

bool ParseAll(PduHexReader& reader, CSMSMessage& message) {
  if (!ReadServiceCentreAddress(reader, message.sc_phone) || !reader.Read(message.first_octet))
    return false;
  // The two-bit mask keeps the index inside the four-entry table; a first octet of 0x24 gives
  // index 0, a DELIVER.
  message.type = kTypeOfIndicator[message.first_octet & 0x03];
  return ParseAfterFirstOctet(reader, message);
}

/// The SUBMIT PDU of `message` with its narrow text `narrow` into `pdu`.
void WriteSubmit(CSMSMessage& message, std::string_view narrow, std::string& pdu) {
  // A nonzero group id marks one part of a concatenated message, so the first octet gets the
  // header flag and the user data gets the header.
  const bool header = message.group_id != 0;
  const OutgoingUserData data = PlanUserData(narrow, header);
  message.first_octet = header ? kSubmitFirstOctet | kHeaderIndicator : kSubmitFirstOctet;
  message.protocol_id = kProtocolId;
  message.data_coding = data.coding;

  const std::size_t octets =
      kFixedSubmitOctets + DestinationAddressOctets(message.phone) + UserDataOctets(data);
  // The writer does not grow the string, so the size must be exact: "+4412345" with "Hi" in 7-bit
  // gives 6 + 6 + 3 = 15 octets, which is 30 characters.
  pdu.resize(2 * octets);
  PduHexWriter writer(pdu);
  writer.Octet(kNoServiceCentre);
  writer.Octet(message.first_octet);
  writer.Octet(kMessageReference);
  WriteDestinationAddress(writer, message.phone);
  writer.Octet(message.protocol_id);
  writer.Octet(message.data_coding);
  writer.Octet(kValidityLongest);
  WriteUserData(writer, data, message);
}

}  // namespace

HRESULT BuildSubmitPdu(CSMSMessage& message, std::string* pdu, int* tpdu_length,
                       std::uint8_t* octet_sum) {
  if (!pdu || !tpdu_length) return E_FAIL;
  try {
    message.data_coding = kCodingGsm7;
    std::array<char, kCodingScanBytes> narrow;
    const std::size_t size = WideToMultiByte(CP_ACP, message.sms_text, narrow);
    WriteSubmit(message, std::string_view(narrow.data(), size), *pdu);
    *tpdu_length = static_cast<int>(pdu->size() / 2 - 1);
    if (octet_sum) *octet_sum = HexOctetSum(*pdu);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ParsePdu(CSMSMessage& message, std::string_view pdu) {
  bool parsed = false;
  try {
    message.Reset();
    PduHexReader reader(pdu);
    parsed = ParseAll(reader, message);
  } catch (...) {
    parsed = false;
  }
  if (parsed) return S_OK;
  message.errcode = E_FAIL;
  return E_FAIL;
}
