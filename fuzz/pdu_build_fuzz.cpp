// Builds SMS-SUBMIT PDUs of a random phone and text split from the input (the bytes up to the
// first 0xFF as the phone's digits, the first of them possibly a '+'; the rest as UTF-16
// text; its first unit as the concatenation reference). Every PDU must be
// upper-case hexadecimal of even length, its TPDU length the octets after the centre, its
// octet sum that of its text, its user-data length within the capacity, and parsing it
// back as a stored SUBMIT must see the first octet the builder set.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/pdu_codec.h"
#include "platform/codepage.h"

namespace {

constexpr char16_t kPhoneCharacters[] = u"0123456789+";  // '+' only as the first
constexpr std::size_t kDigits = 10;
constexpr std::uint8_t kSeparator = 0xFF;

void Check(bool condition) {
  if (!condition) std::abort();
}

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int OctetAt(const std::string& pdu, std::size_t octet) {
  return Digit(pdu[2 * octet]) * 16 + Digit(pdu[2 * octet + 1]);
}

/// The user-data length must lie within the capacity and cover exactly the octets that
/// follow it.
void CheckUserDataLength(const CSMSMessage& message, const std::string& pdu) {
  const std::size_t digits = static_cast<std::size_t>(OctetAt(pdu, 3));
  const std::size_t address = message.phone.empty() ? 1 : 2 + (digits + 1) / 2;
  const std::size_t at = 3 + address + 3;
  const std::size_t udl = static_cast<std::size_t>(OctetAt(pdu, at));
  const bool gsm7 = message.data_coding == 0;
  Check(udl <= (gsm7 ? 160u : 140u));
  const std::size_t octets = gsm7 ? (udl * 7 + 7) / 8 : udl;
  Check(pdu.size() / 2 == at + 1 + octets);
}

void CheckPdu(const CSMSMessage& message, const std::string& pdu, int tpdu_length,
              std::uint8_t sum) {
  Check(pdu.size() % 2 == 0 && pdu.size() >= 2);
  Check(tpdu_length == static_cast<int>(pdu.size() / 2) - 1);
  unsigned total = 0;
  for (std::size_t i = 0; i < pdu.size(); ++i) {
    const int digit = Digit(pdu[i]);
    Check(digit >= 0);
    total += i % 2 == 0 ? unsigned(digit) << 4 : unsigned(digit);
  }
  Check(static_cast<std::uint8_t>(total) == sum);
  CheckUserDataLength(message, pdu);
  CSMSMessage back;
  Check(ParsePdu(back, pdu) == S_OK && back.type == sms_type::kSubmit &&
        back.first_octet == message.first_octet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetACPForTesting(1251);
  const std::uint8_t* end = data + size;
  const std::uint8_t* cut = std::find(data, end, kSeparator);
  CSMSMessage message;
  for (const std::uint8_t* p = data; p != cut; ++p) {
    const std::size_t choices = p == data ? kDigits + 1 : kDigits;
    message.phone.push_back(kPhoneCharacters[*p % choices]);
  }
  const std::uint8_t* text = cut == end ? end : cut + 1;
  message.sms_text.resize(static_cast<std::size_t>(end - text) / 2);
  std::memcpy(message.sms_text.data(), text, message.sms_text.size() * sizeof(char16_t));
  if (!message.sms_text.empty()) message.group_id = static_cast<std::uint8_t>(message.sms_text[0]);

  std::string pdu;
  int tpdu_length = 0;
  std::uint8_t sum = 0;
  Check(BuildSubmitPdu(message, &pdu, &tpdu_length, &sum) == S_OK);
  CheckPdu(message, pdu, tpdu_length, sum);
  return 0;
}
