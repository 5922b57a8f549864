/*
 * Tests CSMSMessage, one message record. Reset sets documented defaults and the current time.
 * WriteXml and ReadXml map 24 fields to attributes of a MESSAGE element through CXMLHelper. CopyTo
 * copies those fields but not the PDU octets. SaveText and LoadText move sms_text to and from a
 * file in ANSI, OEM or UTF-16LE. The XML fixture pins the clock so that "now" compares exactly.
 * The text-file fixture sets the ANSI code page and uses a temporary registry.
 */
#include "core/sms_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/utf.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono;

// Serialises as the decimal string shown, which the XML tests compare against.
const SYSTEMTIME kExampleTime{2008, 1, 2, 15, 12, 30, 0, 0};  // "128448738000000000"

// A record with every XML-carried field away from its default.
CSMSMessage FullRecord() {
  // id_action is negative to check signed output, and sc_time carries 999 milliseconds.
  CSMSMessage m;
  m.handle = 200;
  m.type = 5;
  m.sms_text = u"Привет\r\n\"<world>\" & \tyou";
  m.phone = u"+79001234567";
  m.sc_phone = u"+79168999100";
  m.sc_time = SYSTEMTIME{2024, 2, 4, 29, 23, 59, 59, 999};
  m.time = kExampleTime;
  m.group_id = 17;
  m.group_count = 3;
  m.group_index = 2;
  m.module = 4;
  m.module_index = 31;
  m.errcode = SMS_E_NOT_SENT;
  m.errmsg = u"Ошибка";
  m.direct = 0;
  m.process = 99;
  m.id = 1;
  m.id_user = 2;
  m.id_thread = 3;
  m.id_module = 4;
  m.id_rule = 5;
  m.id_action = -6;
  m.sender_name = u"Оператор";
  m.rule_name = u"rule 1";
  return m;
}

// Field-by-field comparison of what XML carries (SYSTEMTIME has ==, the record does not).
void ExpectSameXmlFields(const CSMSMessage& a, const CSMSMessage& b) {
  // Only fields carried in XML are compared, so the PDU octets can differ.
  EXPECT_EQ(a.handle, b.handle);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.sms_text, b.sms_text);
  EXPECT_EQ(a.phone, b.phone);
  EXPECT_EQ(a.sc_phone, b.sc_phone);
  EXPECT_EQ(a.sc_time, b.sc_time);
  EXPECT_EQ(a.time, b.time);
  EXPECT_EQ(a.group_id, b.group_id);
  EXPECT_EQ(a.group_count, b.group_count);
  EXPECT_EQ(a.group_index, b.group_index);
  EXPECT_EQ(a.module, b.module);
  EXPECT_EQ(a.module_index, b.module_index);
  EXPECT_EQ(a.errcode, b.errcode);
  EXPECT_EQ(a.errmsg, b.errmsg);
  EXPECT_EQ(a.direct, b.direct);
  EXPECT_EQ(a.process, b.process);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.id_user, b.id_user);
  EXPECT_EQ(a.id_thread, b.id_thread);
  EXPECT_EQ(a.id_module, b.id_module);
  EXPECT_EQ(a.id_rule, b.id_rule);
  EXPECT_EQ(a.id_action, b.id_action);
  EXPECT_EQ(a.sender_name, b.sender_name);
  EXPECT_EQ(a.rule_name, b.rule_name);
}

class MessageXmlTest : public ::testing::Test {
 protected:
  // A MESSAGE element parsed from `attributes`.
  XmlElement Parse(const std::u16string& attributes) {
    // Wraps the given attributes in a MESSAGE element and returns that element from the parsed
    // document.
    EXPECT_EQ(xml_.Load(u"<MESSAGE " + attributes + u"/>"), S_OK);
    XmlElement element;
    EXPECT_EQ(xml_.FindElement({}, u"MESSAGE", std::nullopt, &element), S_OK);
    return element;
  }

  XmlElement Fresh() {
    // Reset drops any earlier document, so each test writes into a single empty MESSAGE element.
    xml_.Reset();
    XmlElement element;
    EXPECT_EQ(xml_.AppendElement({}, u"MESSAGE", std::nullopt, &element), S_OK);
    return element;
  }

  // The milliseconds are included so that comparisons with GetLocalTime() check the full time, not
  // just seconds.
  ScopedClockOverride clock_{sys_days{2010y / March / 7} + 8h + 5min + 123ms};
  CXMLHelper xml_;
};

TEST_F(MessageXmlTest, ResetGivesTheDocumentedDefaults) {
  CSMSMessage m = FullRecord();
  m.first_octet = m.protocol_id = m.data_coding = 9;
  m.Reset();
  CSMSMessage expected;  // built field by field below, not by Reset
  expected.handle = expected.group_id = expected.group_count = expected.group_index = 0;
  expected.type = expected.module_index = expected.errcode = expected.process = 0;
  expected.id = expected.id_user = expected.id_thread = expected.id_module = 0;
  expected.id_rule = expected.id_action = 0;
  expected.sms_text = expected.phone = expected.sc_phone = expected.errmsg = u"";
  expected.module = expected.direct = -1;
  expected.sender_name = u"SMS";
  expected.rule_name = u"none";
  // Reset stamps both times with the current (overridden) time.
  expected.time = expected.sc_time = GetLocalTime();
  ExpectSameXmlFields(m, expected);
  // The PDU octets were set to 9, so a zero sum shows that Reset cleared each one.
  EXPECT_EQ(m.first_octet + m.protocol_id + m.data_coding, 0);
}

TEST_F(MessageXmlTest, WritesAll24AttributesInWireOrder) {
  XmlElement element = Fresh();
  ASSERT_EQ(FullRecord().WriteXml(xml_, element), S_OK);
  std::vector<std::string> names;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
    names.emplace_back(a.name());
  const std::vector<std::string> expected{
      "sms_text", "handle",      "type",        "phone",   "sc_phone",  "module",
      "module_index", "time",    "sc_time",     "group_id", "group_count", "group_index",
      "errcode",  "errmsg",      "direct",      "process", "id",        "id_user",
      "id_thread", "id_module",  "id_rule",     "id_action", "sender_name", "rule_name"};
  EXPECT_EQ(names, expected);
  // SMS_E_NOT_SENT, stored as a signed decimal value.
  EXPECT_STREQ(element.attribute("errcode").value(), "-922746878");
  EXPECT_STREQ(element.attribute("time").value(), "128448738000000000");
  EXPECT_STREQ(element.attribute("handle").value(), "200");
}

TEST_F(MessageXmlTest, ResultCodesAreSignedDecimal) {
  CSMSMessage m;
  m.errcode = SMS_E_TIMEOUT;
  XmlElement element = Fresh();
  ASSERT_EQ(m.WriteXml(xml_, element), S_OK);
  EXPECT_STREQ(element.attribute("errcode").value(), "-956301292");
  CSMSMessage back;
  // Reading parses the same signed decimal back into the code.
  ASSERT_EQ(back.ReadXml(xml_, Parse(u"errcode=\"-922746878\"")), S_OK);
  EXPECT_EQ(back.errcode, SMS_E_NOT_SENT);
}

// The element is saved, reparsed with a separate helper and read back. Every field must survive,
// except that the deliberately wrong day of the week gets recomputed.
TEST_F(MessageXmlTest, WriteThenReadKeepsEveryField) {
  CSMSMessage original = FullRecord();
  original.sc_time.wDayOfWeek = 6;  // wrong on purpose: reading recomputes it
  XmlElement element = Fresh();
  ASSERT_EQ(original.WriteXml(xml_, element), S_OK);

  CXMLHelper reader;
  ASSERT_EQ(reader.Load(xml_.Save()), S_OK);
  ASSERT_EQ(reader.FindElement({}, u"MESSAGE", std::nullopt, &element), S_OK);
  CSMSMessage back;
  ASSERT_EQ(back.ReadXml(reader, element), S_OK);

  original.sc_time.wDayOfWeek = 4;  // 2024-02-29 was a Thursday
  ExpectSameXmlFields(back, original);
}

// Reading starts from defaults, not from what the record held: FullRecord's values are replaced,
// and missing times become the current time.
TEST_F(MessageXmlTest, MissingAttributesKeepDefaultsAndTimesAreNow) {
  CSMSMessage m = FullRecord();
  ASSERT_EQ(m.ReadXml(xml_, Parse(u"phone=\"123\" sms_text=\"hi\"")), S_OK);
  EXPECT_EQ(m.phone, u"123");
  EXPECT_EQ(m.sms_text, u"hi");
  EXPECT_EQ(m.module, -1);
  EXPECT_EQ(m.direct, -1);
  EXPECT_EQ(m.sender_name, u"SMS");
  EXPECT_EQ(m.rule_name, u"none");
  EXPECT_EQ(m.errcode, 0);
  EXPECT_EQ(m.time, GetLocalTime());
  EXPECT_EQ(m.sc_time, GetLocalTime());
}

TEST_F(MessageXmlTest, ValuesThatDoNotConvertKeepDefaults) {
  CSMSMessage m;
  // Each value fails to convert and keeps its default: a word, a fraction, an out-of-range number,
  // an empty value and a leading space. Times that are -1 or "soon" become the current time.
  ASSERT_EQ(m.ReadXml(xml_, Parse(u"module=\"two\" direct=\"1.5\" id=\"99999999999\" "
                                  u"time=\"-1\" sc_time=\"soon\" handle=\"\" type=\" 3\"")),
            S_OK);
  EXPECT_EQ(m.module, -1);
  EXPECT_EQ(m.direct, -1);
  EXPECT_EQ(m.id, 0);
  EXPECT_EQ(m.handle, 0);
  EXPECT_EQ(m.type, 0);
  EXPECT_EQ(m.time, GetLocalTime());
  EXPECT_EQ(m.sc_time, GetLocalTime());
}

TEST_F(MessageXmlTest, ByteFieldsKeepTheLow8Bits) {
  struct Case {
    const char16_t* text;
    std::uint8_t stored;
  };
  // Only the low 8 bits are kept: 300 becomes 44 (300 − 256), 256 becomes 0, and -1 becomes 255.
  const Case cases[] = {{u"300", 44}, {u"255", 255}, {u"256", 0}, {u"-1", 255}, {u"44", 44}};
  for (const Case& c : cases) {
    for (const char16_t* name : {u"handle", u"group_id", u"group_count", u"group_index"}) {
      CSMSMessage m;
      ASSERT_EQ(m.ReadXml(xml_, Parse(std::u16string(name) + u"=\"" + c.text + u"\"")), S_OK);
      // Only one of the four fields is set per case and the rest default to 0, so OR-ing them
      // yields the stored byte.
      const unsigned stored = m.handle | m.group_id | m.group_count | m.group_index;
      EXPECT_EQ(stored, c.stored) << Utf8FromUtf16(name) << "=" << Utf8FromUtf16(c.text);
    }
  }
}

TEST_F(MessageXmlTest, FirstOfDuplicateAttributesCountsAndUnknownOnesAreIgnored) {
  CSMSMessage m;
  // The first "type" is invalid, so type stays 0 rather than taking the second value 3; the first
  // phone wins too, and "extra" is ignored.
  ASSERT_EQ(m.ReadXml(xml_, Parse(u"extra=\"1\" type=\"bad\" type=\"3\" phone=\"a\" phone=\"b\"")),
            S_OK);
  EXPECT_EQ(m.type, 0);
  EXPECT_EQ(m.phone, u"a");
}

TEST_F(MessageXmlTest, InvalidTimestampStopsWritingAtThatAttribute) {
  CSMSMessage m;
  // Month 13 is invalid. Writing returns E_INVALIDARG and stops there, leaving the attributes
  // before time on the element and none after it.
  m.time.wMonth = 13;
  XmlElement element = Fresh();
  EXPECT_EQ(m.WriteXml(xml_, element), E_INVALIDARG);
  EXPECT_TRUE(element.attribute("module_index"));
  EXPECT_FALSE(element.attribute("time"));
  EXPECT_FALSE(element.attribute("sc_time"));
}

TEST_F(MessageXmlTest, PduOctetsStayOutOfXmlAndCopies) {
  CSMSMessage m = FullRecord();
  m.first_octet = 0x11;
  m.protocol_id = 0x22;
  m.data_coding = 0x08;
  XmlElement element = Fresh();
  ASSERT_EQ(m.WriteXml(xml_, element), S_OK);
  // The three PDU octets add no attributes; there are still exactly 24.
  EXPECT_EQ(std::distance(element.attributes_begin(), element.attributes_end()), 24);

  // A new copy has the octets zeroed.
  std::unique_ptr<CSMSMessage> copy = m.CopyTo();
  ExpectSameXmlFields(*copy, m);
  EXPECT_EQ(copy->first_octet + copy->protocol_id + copy->data_coding, 0);

  CSMSMessage target;
  target.protocol_id = 0x7F;
  // Copying into an existing record returns that record, keeps its own protocol_id and leaves
  // data_coding at 0.
  EXPECT_EQ(&m.CopyTo(target), &target);
  ExpectSameXmlFields(target, m);
  EXPECT_EQ(target.protocol_id, 0x7F);
  EXPECT_EQ(target.data_coding, 0);
}

class MessageTextFileTest : public ::testing::Test {
 protected:
  // Sets the ANSI code page used for kAnsi; the destructor resets it with 0 so that other tests
  // are not affected.
  MessageTextFileTest() { SetACPForTesting(1251); }
  ~MessageTextFileTest() override { SetACPForTesting(0); }

  std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    // Writes an explicit size so that embedded zero bytes reach the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
};

// Each encoding must produce the exact bytes, with CR LF and a lone LF written unchanged. Loading
// gives the text back, sets phone to the file name including its extension, and leaves other
// fields untouched.
TEST_F(MessageTextFileTest, SaveAndLoadInEachEncodingWithoutLineEndTranslation) {
  struct Case {
    TextEncoding encoding;
    std::string bytes;
  };
  const std::u16string text = u"Привет\r\nA\n";
  const Case cases[] = {
      {TextEncoding::kAnsi, "\xCF\xF0\xE8\xE2\xE5\xF2\r\nA\n"},
      {TextEncoding::kOem, "\x8F\xE0\xA8\xA2\xA5\xE2\r\nA\n"},
      {TextEncoding::kUtf16LE, std::string("\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04"
                                           "\r\0\n\0A\0\n\0", 20)},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = dir_ / "79001234567.txt";
    CSMSMessage out;
    out.sms_text = text;
    ASSERT_EQ(out.SaveText(path, c.encoding), S_OK);
    EXPECT_EQ(ReadBytes(path), c.bytes) << static_cast<int>(c.encoding);

    CSMSMessage in;
    in.errmsg = u"untouched";
    ASSERT_EQ(in.LoadText(path, c.encoding), S_OK);
    EXPECT_EQ(in.sms_text, text) << static_cast<int>(c.encoding);
    EXPECT_EQ(in.phone, u"79001234567.txt");
    EXPECT_EQ(in.errmsg, u"untouched");
  }
}

TEST_F(MessageTextFileTest, LoadStopsAtTheFirstZeroCharacter) {
  const std::filesystem::path path = dir_ / "in.dat";
  CSMSMessage m;
  // In UTF-16LE, the units are A, B, zero and C, so reading stops after "AB"; the ANSI bytes stop
  // at the zero after "ab".
  WriteBytes(path, std::string("A\0B\0\0\0C\0", 8));
  ASSERT_EQ(m.LoadText(path, TextEncoding::kUtf16LE), S_OK);
  EXPECT_EQ(m.sms_text, u"AB");
  WriteBytes(path, std::string("ab\0cd", 5));
  ASSERT_EQ(m.LoadText(path, TextEncoding::kAnsi), S_OK);
  EXPECT_EQ(m.sms_text, u"ab");
}

// A missing file or folder maps to the system FILE_NOT_FOUND code, an encoding value of 3 gives
// E_INVALIDARG, and loading a directory gives ACCESS_DENIED. None of these failures change
// sms_text.
TEST_F(MessageTextFileTest, FailuresAreSystemErrorCodes) {
  CSMSMessage m;
  m.sms_text = u"keep";
  EXPECT_EQ(m.LoadText(dir_ / "missing.txt", TextEncoding::kAnsi),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(m.SaveText(dir_ / "no" / "such" / "dir.txt", TextEncoding::kAnsi),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(m.SaveText(dir_ / "x.txt", static_cast<TextEncoding>(3)), E_INVALIDARG);
  EXPECT_EQ(m.LoadText(dir_.path(), TextEncoding::kAnsi), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(m.sms_text, u"keep");
}

}  // namespace
