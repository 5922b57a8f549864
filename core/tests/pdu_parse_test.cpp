/*
 * Checks ParsePdu on hand-assembled hex, mostly SMS-DELIVER records that Deliver builds from fixed
 * pieces. The ANSI code page is set to 1251, so UCS2 Cyrillic maps to the expected texts. The
 * cases cover the user data under each coding, with and without a concatenation header, as well as
 * status reports, other first-octet types, time stamps that are no date, and malformed input. A
 * failure returns E_FAIL and stores it in errcode, and the fields already read stay in place.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/pdu_codec.h"
#include "platform/clock.h"
#include "platform/codepage.h"

namespace {

// Pieces of received PDUs: no service centre, an originator, its time stamp.
constexpr std::string_view kNoCentre = "00";
// Length 0B is 11 digits and type 91 is international. The digits come in swapped pairs with an F
// filler, so 97 61 … F7 reads 79161234567.
constexpr std::string_view kOriginator = "0B919761214365F7";
constexpr std::string_view kStamp = "80105121035021";  // 2008-01-15 12:30:05, zone +21
// The centre +79160000000 (7 octets, type 91), first octet 04 (SMS-DELIVER), the originator, PID
// 00, coding 00 and the stamp. Then comes the length 02, with "Hi" packed into C834.
constexpr std::string_view kExample = "07919761000000F0040B919761214365F700008010512103502102C834";

// user_data starts with its own length octet. First octet 04 is a plain SMS-DELIVER, and 44 adds
// the header flag.
std::string Deliver(std::string_view first_octet, std::string_view coding,
                    std::string_view user_data) {
  return std::string(kNoCentre) + std::string(first_octet) + std::string(kOriginator) + "00" +
         std::string(coding) + std::string(kStamp) + std::string(user_data);
}

// The date of kStamp, with the given clock time.
SYSTEMTIME At(int h, int mi, int s) {
  auto u = [](int v) { return static_cast<std::uint16_t>(v); };
  return SYSTEMTIME{2008, 1, 0, 15, u(h), u(mi), u(s), 0};
}

class PduParse : public ::testing::Test {
 protected:
  PduParse() { SetACPForTesting(1251); }
  ~PduParse() override { SetACPForTesting(0); }

  CSMSMessage message_;
};

TEST_F(PduParse, TheWorkedExample) {
  ASSERT_EQ(ParsePdu(message_, kExample), S_OK);
  EXPECT_EQ(message_.type, 1);
  EXPECT_EQ(message_.sc_phone, u"+79160000000");
  EXPECT_EQ(message_.phone, u"+79161234567");
  EXPECT_EQ(message_.sc_time, At(12, 30, 5));
  EXPECT_EQ(message_.sms_text, u"Hi");
  EXPECT_EQ(message_.group_count, 0);
  // A successful parse stores S_OK in errcode.
  EXPECT_EQ(message_.errcode, S_OK);
}

struct TextCase {
  const char* name;
  std::string pdu;
  std::u16string text;
  std::uint8_t group_id, group_count, group_index;
};

// 7-bit lengths count septets. In the first case the 6-octet header plus one fill bit takes 7 of
// the 12 septets, leaving 5 for "Hello"; the 7-octet header with a 16-bit reference fills exactly
// 8 of 13. In UCS2 a pair 04xx becomes a Cyrillic letter and any other high octet is dropped, so
// 2122 yields 0x22. Coding F2 has bits 3-2 zero and so reads as 7-bit.
TEST_F(PduParse, UserDataByCodingAndHeader) {
  const TextCase cases[] = {
      {"7-bit, 8-bit reference, one fill bit", Deliver("44", "00", "0C0500032A0201906536FB0D"),
       u"Hello", 42, 2, 1},
      {"7-bit, 16-bit reference keeps its low octet",
       Deliver("44", "00", "0D060804012A0201C8329BFD06"), u"Hello", 42, 2, 1},
      {"7-bit, header leaves no septets", Deliver("44", "00", "070500032A020100"), u"", 42, 2, 1},
      {"first element too short for concatenation", Deliver("44", "04", "05020001" "4869"), u"Hi",
       0, 0, 0},
      {"decoding table", Deliver("04", "00", "0780000908FE4300"), u"@Ј¤Ўїа ", 0, 0, 0},
      {"escape gives a space and the raw next septet", Deliver("04", "00", "04C14D5908"),
       u"A eB", 0, 0, 0},
      {"8-bit ends at the first zero byte", Deliver("04", "04", "054869004142"), u"Hi", 0, 0, 0},
      {"8-bit after a header", Deliver("44", "04", "08050003070302486A"), u"Hj", 7, 3, 2},
      {"UCS2 Cyrillic", Deliver("04", "08", "0404140430"), u"Да", 0, 0, 0},
      {"UCS2 other high octets are dropped", Deliver("04", "08", "06004121220410"), u"A\"А", 0,
       0, 0},
      {"UCS2 after a header", Deliver("44", "08", "0A05000305030204140430"), u"Да", 5, 3, 2},
      {"UCS2 odd length drops the half character", Deliver("04", "08", "03041404"), u"Д", 0, 0,
       0},
      {"only bits 3-2 of the coding count", Deliver("04", "F2", "02C834"), u"Hi", 0, 0, 0},
  };
  // message_ is reused, so the case after a 42/2/1 header also checks that the group fields are
  // set back to 0.
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ParsePdu(message_, c.pdu), S_OK);
    EXPECT_EQ(message_.sms_text, c.text);
    EXPECT_EQ(message_.group_id, c.group_id);
    EXPECT_EQ(message_.group_count, c.group_count);
    EXPECT_EQ(message_.group_index, c.group_index);
  }
}

// First octet 06 is a status report. 2A is the message reference, followed by the recipient, the
// centre stamp, the discharge time and the status octet. The status lands in errcode as it is
// (0x46) while the call still succeeds.
TEST_F(PduParse, StatusReportsCarryReferenceTimesAndStatus) {
  const std::pair<std::string_view, HRESULT> cases[] = {{"00", 0}, {"46", 0x46}};
  for (const auto& [status, errcode] : cases) {
    const std::string pdu = "0006" "2A" + std::string(kOriginator) + std::string(kStamp) +
                            "80105121035521" + std::string(status);
    ASSERT_EQ(ParsePdu(message_, pdu), S_OK) << status;
    EXPECT_EQ(message_.type, 5);
    EXPECT_EQ(message_.handle, 0x2A);
    EXPECT_EQ(message_.phone, u"+79161234567");
    EXPECT_EQ(message_.sc_time, At(12, 30, 5));
    EXPECT_EQ(message_.time, At(12, 30, 55));
    EXPECT_EQ(message_.errcode, errcode);
  }
}

struct RecordCase {
  const char* name;
  std::string pdu;
  int type;
  std::u16string sc_phone;
  std::u16string phone;
  std::u16string text;
};

// Only the fields each shape reaches are set. A stored SUBMIT (type 3) or a reserved type ends at
// the first octet. A centre of length 1 holds only its type. Type 81 gives no plus, and neither
// does D0, whose nibbles come out as "ABC2". Characters after a complete record are ignored.
TEST_F(PduParse, OtherRecordShapes) {
  const RecordCase cases[] = {
      {"stored SUBMIT stops after the first octet", "0031000B919761214365F70000FF02C834", 3, u"",
       u"", u""},
      {"reserved type stops after the first octet", "0003FFFF", 0, u"", u"", u""},
      {"centre of type only", "0191" "03", 0, u"+", u"", u""},
      {"national centre", "0381" "2143" "03", 0, u"1234", u"", u""},
      {"originator without digits", "0004" "0091" "0000" + std::string(kStamp) + "02C834", 1,
       u"", u"+", u"Hi"},
      {"lower-case digits", "07919761000000f0040b919761214365f700008010512103502102c834", 1,
       u"+79160000000", u"+79161234567", u"Hi"},
      {"what follows a whole PDU is not read", std::string(kExample) + "zz!", 1,
       u"+79160000000", u"+79161234567", u"Hi"},
      {"non-decimal semi-octets come out as hex digits", "0004" "04D0" "BA2C" "0000" +
       std::string(kStamp) + "00", 1, u"", u"ABC2", u""},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ParsePdu(message_, c.pdu), S_OK);
    EXPECT_EQ(message_.type, c.type);
    EXPECT_EQ(message_.sc_phone, c.sc_phone);
    EXPECT_EQ(message_.phone, c.phone);
    EXPECT_EQ(message_.sms_text, c.text);
  }
}

// The clock is pinned so that "now" is known. A month of 13, a non-decimal seconds digit and 30
// February each leave sc_time at the current local time.
TEST_F(PduParse, AStampThatIsNoDateKeepsTheTimeOfParsing) {
  using namespace std::chrono;
  ScopedClockOverride clock(sys_days{2024y / May / 3} + 10h);
  const SYSTEMTIME now = GetLocalTime();
  const std::string_view stamps[] = {"80315121035021", "80105121030A21", "80200321035021"};
  for (std::string_view stamp : stamps) {
    const std::string pdu = "0004" + std::string(kOriginator) + "0000" + std::string(stamp) + "00";
    ASSERT_EQ(ParsePdu(message_, pdu), S_OK) << stamp;
    EXPECT_EQ(message_.sc_time, now) << stamp;
  }
}

// errcode is set to S_OK before each case, so the check proves that ParsePdu itself wrote E_FAIL.
// Failures include lengths past the data, 200 digits where 255 are announced, a header flag with
// no header, codings with bits 3-2 both set, a missing status octet and an embedded zero.
TEST_F(PduParse, BadInputFailsWithErrcodeSet) {
  const std::string header_past_data = Deliver("44", "00", "050A0500032A");
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"one digit", "0"},
      {"odd length inside the centre", "07919761000000F"},
      {"non-hex character", "0G"},
      {"non-hex in the user data", std::string(kExample.substr(0, kExample.size() - 2)) + "3G"},
      {"example cut by one digit", std::string(kExample.substr(0, kExample.size() - 1))},
      {"centre length past the end", "FF91"},
      {"255 originator digits", "0004FF91" + std::string(200, '1')},
      {"no time stamp", "0004" + std::string(kOriginator) + "0000"},
      {"user-data length 255 with no data", Deliver("04", "00", "FF")},
      {"8-bit length past the data", Deliver("04", "04", "0548")},
      {"header length past the data", header_past_data},
      {"header indicator without a header", Deliver("44", "00", "05")},
      {"reserved coding 0C", Deliver("04", "0C", "02C834")},
      {"reserved coding FC", Deliver("04", "FC", "02C834")},
      {"status report without status", "0006" "2A" + std::string(kOriginator) +
                                           std::string(kStamp) + std::string(kStamp)},
      {"embedded zero", std::string("07\0" "9", 4)},
  };
  for (const auto& [name, pdu] : cases) {
    SCOPED_TRACE(name);
    message_.errcode = S_OK;
    EXPECT_EQ(ParsePdu(message_, pdu), E_FAIL);
    EXPECT_EQ(message_.errcode, E_FAIL);
  }
}

// The input stops after PID and coding, before the stamp. The centre, originator and type read so
// far stay on message_.
TEST_F(PduParse, FieldsReadBeforeAFailureKeepTheirValues) {
  ASSERT_EQ(ParsePdu(message_, "07919761000000F0040B919761214365F70000"), E_FAIL);
  EXPECT_EQ(message_.sc_phone, u"+79160000000");
  EXPECT_EQ(message_.phone, u"+79161234567");
  EXPECT_EQ(message_.type, 1);
}

}  // namespace
