/*
 * Checks BuildSubmitPdu against hand-worked SMS-SUBMIT hex strings. Each test sets the ANSI code
 * page to 1251, which decides how Cyrillic text is coded, and sets it back to 0 afterwards. The
 * Build helper loads the phone, text and concatenation fields into the shared message_. It
 * requires S_OK and a TPDU length that matches the hex. The tests then compare the hex, the chosen
 * data coding and the working octets the builder leaves on the record. Further cases cover cutting
 * long texts to capacity, the window that picks the coding, and absent output pointers.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/pdu_codec.h"
#include "platform/codepage.h"

namespace {

// Data coding octet values for the GSM default 7-bit alphabet and for UCS2.
constexpr std::uint8_t kGsm7 = 0x00;
constexpr std::uint8_t kUcs2 = 0x08;

// An id of 0 means no concatenation header is expected.
struct Group {
  std::uint8_t id = 0;
  std::uint8_t count = 0;
  std::uint8_t index = 0;
};

class PduBuild : public ::testing::Test {
 protected:
  PduBuild() { SetACPForTesting(1251); }
  ~PduBuild() override { SetACPForTesting(0); }

  // Builds the PDU of `phone` and `text`, expecting success and a TPDU length that counts
  // every octet after the service-centre octet.
  std::string Build(std::u16string phone, std::u16string text, Group group = {}) {
    message_.phone = std::move(phone);
    message_.sms_text = std::move(text);
    message_.group_id = group.id;
    message_.group_count = group.count;
    message_.group_index = group.index;
    // The output starts with junk, so equality with the expected hex proves it is replaced and not
    // appended to.
    std::string pdu = "left over";
    int tpdu_length = -1;
    EXPECT_EQ(BuildSubmitPdu(message_, &pdu, &tpdu_length), S_OK);
    // For example, 34 hex characters are 17 octets; less the service-centre octet "00", that gives
    // 16.
    EXPECT_EQ(tpdu_length, static_cast<int>(pdu.size() / 2) - 1);
    return pdu;
  }

  // The user-data length octet of a built PDU whose address has `address_chars` characters.
  static int UserDataLength(const std::string& pdu, std::size_t address_chars) {
    // address_chars counts the hex characters of the whole address field, its length and type
    // octets included. Phone "1" gives "0181F1", which is 6, so the length octet follows "003100",
    // the address and "0000FF", at characters 18 and 19.
    return std::stoi(pdu.substr(6 + address_chars + 6, 2), nullptr, 16);
  }

  CSMSMessage message_;
};

struct BuildCase {
  const char* name;
  std::u16string phone;
  std::u16string text;
  Group group;
  std::string pdu;
  std::uint8_t coding;
};

// 0x31 is SMS-SUBMIT with status report requested and a relative validity period (the FF after PID
// and coding); 0x71 adds the user-data-header flag. With a plus, only 15 digits are kept (length
// 0F); without one, 16 (length 10). In the 7-bit header case the length 0A counts septets: the
// 7-octet header fills 8 septets, and "Hi" adds 2.
TEST_F(PduBuild, ExamplesAndCodingRules) {
  const BuildCase cases[] = {
      {"international", u"+79161234567", u"Hi", {}, "0031000B919761214365F70000FF02C834", kGsm7},
      {"national, Cyrillic", u"89161234567", u"Да", {},
       "0031000B819861214365F70008FF0404140430", kUcs2},
      {"empty phone is one octet", u"", u"Hi", {}, "003100000000FF02C834", kGsm7},
      {"plus alone", u"+", u"Hi", {}, "00310000910000FF02C834", kGsm7},
      {"first 16 characters, plus not counted", u"+12345678901234567890", u"Hi", {},
       "0031000F9121436587092143F50000FF02C834", kGsm7},
      {"16 digits", u"12345678901234567890", u"Hi", {},
       "003100108121436587092143650000FF02C834", kGsm7},
      {"underscore and dollar", u"1", u"a_b$", {}, "0031000181F10000FF04E1885800", kGsm7},
      {"form feed and escape go out as spaces", u"1", u"a\fb\x1B" u"c", {},
       "0031000181F10000FF056190183406", kGsm7},
      {"brackets stay 7-bit at their ASCII positions", u"1", u"[~", {},
       "0031000181F10000FF025B3F", kGsm7},
      {"at sign stays 7-bit although it maps to 0", u"1", u"@@", {},
       "0031000181F10000FF020000", kGsm7},
      {"7-bit header, 16-bit reference", u"1", u"Hi", {42, 2, 1},
       "0071000181F10000FF0A060804002A0201C834", kGsm7},
      {"UCS2 header, 8-bit reference", u"1", u"Да", {5, 3, 2},
       "0071000181F10008FF0A05000305030204140430", kUcs2},
      {"upper half outside А..я is still shifted", u"1", u"Ёё€", {},
       "0031000181F10008FF0604F8040804D8", kUcs2},
      {"unmappable character is a question mark", u"1", u"a中", {},
       "0031000181F10000FF02E11F", kGsm7},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build(c.phone, c.text, c.group), c.pdu);
    EXPECT_EQ(message_.data_coding, c.coding);
    // The header flag follows group.id alone: a nonzero id gives 0x71 whatever the count and
    // index.
    EXPECT_EQ(message_.first_octet, c.group.id ? 0x71 : 0x31);
    EXPECT_EQ(message_.protocol_id, 0);
  }
}

// The lengths 16 and 18 are the example PDUs of 17 and 19 octets, less the centre octet.
TEST_F(PduBuild, ExampleLengthsAndOctetSums) {
  struct SumCase {
    std::u16string phone, text;
    int tpdu_length;
    std::uint8_t sum;
  };
  const SumCase cases[] = {{u"+79161234567", u"Hi", 16, 130}, {u"89161234567", u"Да", 18, 205}};
  for (const SumCase& c : cases) {
    message_.phone = c.phone;
    message_.sms_text = c.text;
    std::string pdu;
    int tpdu_length = 0;
    std::uint8_t sum = 0;
    ASSERT_EQ(BuildSubmitPdu(message_, &pdu, &tpdu_length, &sum), S_OK);
    EXPECT_EQ(tpdu_length, c.tpdu_length);
    EXPECT_EQ(sum, c.sum);
  }
}

struct CapacityCase {
  const char* name;
  char16_t letter;
  std::size_t length;
  Group group;
  int user_data_length;
  std::size_t text_octets;  // octets after the length octet
};

// 160 septets fill 140 octets. With the 7-octet header (8 septets) only 152 characters fit: 56 +
// 152·7 = 1120 bits, again 140 octets. UCS2 holds 70 characters, or 67 after its 6-octet header.
// The 10 octets before the text are the centre, the first octet, the reference, the 3-octet
// address of "1", PID, coding, validity and the length.
TEST_F(PduBuild, LongTextsAreCutToTheCapacity) {
  const CapacityCase cases[] = {
      {"7-bit at capacity", u'a', 160, {}, 160, 140},
      {"7-bit past capacity", u'a', 161, {}, 160, 140},
      {"7-bit with header at capacity", u'a', 152, {9, 2, 1}, 160, 7 + 133},
      {"7-bit with header past capacity", u'a', 153, {9, 2, 1}, 160, 7 + 133},
      {"UCS2 at capacity", u'Ж', 70, {}, 140, 140},
      {"UCS2 past capacity", u'Ж', 71, {}, 140, 140},
      {"UCS2 with header at capacity", u'Ж', 67, {9, 2, 1}, 140, 140},
      {"UCS2 with header past capacity", u'Ж', 68, {9, 2, 1}, 140, 140},
  };
  for (const CapacityCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdu = Build(u"1", std::u16string(c.length, c.letter), c.group);
    EXPECT_EQ(UserDataLength(pdu, 6), c.user_data_length);
    EXPECT_EQ(pdu.size(), 2 * (10 + c.text_octets));
  }
}

// With code page 1251 each character is one byte, so positions 511 and 512 sit on either side of
// the 512-byte window. A Cyrillic letter past it does not switch the 600-character text to UCS2.
TEST_F(PduBuild, OnlyTheFirst512BytesChooseTheCoding) {
  const std::pair<std::size_t, std::uint8_t> cases[] = {{0, kUcs2}, {511, kUcs2}, {512, kGsm7}};
  for (const auto& [position, coding] : cases) {
    std::u16string text(600, u'a');
    text[position] = u'Ж';
    Build(u"1", text);
    EXPECT_EQ(message_.data_coding, coding) << position;
  }
}

// Either absent output pointer makes the call fail with E_FAIL.
TEST_F(PduBuild, MissingOutputsFail) {
  std::string pdu;
  int length = 0;
  EXPECT_EQ(BuildSubmitPdu(message_, nullptr, &length), E_FAIL);
  EXPECT_EQ(BuildSubmitPdu(message_, &pdu, nullptr), E_FAIL);
}

}  // namespace
