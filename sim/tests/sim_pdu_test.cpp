// The simulator's own PDU reading and writing, checked against the core codec that the
// agents use to read what the simulator lists.
#include <gtest/gtest.h>

#include "core/pdu_codec.h"
#include "platform/codepage.h"
#include "sim/json_log.h"
#include "sim/pdu_reader.h"
#include "sim/pdu_writer.h"

namespace {

// The year, minute and second checked below (2008, 30, 5) are this stamp's first, fifth and sixth
// fields.
constexpr SmsTimestamp kTime{2008, 1, 15, 12, 30, 5, 180};

// A failed ParsePdu is recorded as a test failure, but the message is still returned so later
// checks report as well.
CSMSMessage Decode(const std::string& pdu) {
  CSMSMessage message;
  EXPECT_EQ(ParsePdu(message, pdu), S_OK) << pdu;
  return message;
}

// tpdu_octets leaves out the service-centre part: the first case is 34 hex digits, 17 octets, and
// its leading 00 is a one-octet empty service-centre part, leaving 16. The report flag follows bit
// 0x20 of the first TPDU octet: 31 and 71 have it, 11 and 01 do not.
TEST(SimSubmitDecoder, ReadsWhatClientsSubmit) {
  const struct {
    std::string_view pdu;
    std::string_view number;
    std::string_view text;
    UserDataCoding coding;
    bool report;
    std::size_t tpdu_octets;
  } cases[] = {
      // the AT phone agent: 7-bit and UCS2 with the Cyrillic rule (Д = 0x0414, а = 0x0430)
      {"0031000B919761214365F70000FF02C834", "+79161234567", "Hi", UserDataCoding::kGsm7, true, 16},
      {"0031000B819861214365F70008FF0404140430", "89161234567", "Да", UserDataCoding::kUcs2, true, 18},
      // no validity period, no report, 8-bit data, and a service-centre part
      {"07919761000000F001050B919761214365F7000403414243", "+79161234567", "ABC",
       UserDataCoding::kEightBit, false, 16},
      // a concatenated 7-bit part: header 05 00 03 2A 02 01, one fill bit, then "Hi"
      {"0071000B919761214365F70000FF09" "0500032A0201" "9069", "+79161234567", "Hi", UserDataCoding::kGsm7, true, 22},
      // extension characters: "[€]"
      {"0011000B919761214365F70000FF061BDEA6BCF101", "+79161234567", "[€]", UserDataCoding::kGsm7, false, 20},
  };
  for (const auto& c : cases) {
    // The fourth case is 30 + 12 + 4 hex digits, 23 octets, minus the leading 00, so 22; its first
    // octet 71 also carries 0x40, which tells the decoder a header precedes the text.
    const auto submit = DecodeSubmitPdu(c.pdu);
    ASSERT_TRUE(submit) << c.pdu;
    EXPECT_EQ(submit->number, c.number) << c.pdu;
    EXPECT_EQ(submit->text, c.text) << c.pdu;
    EXPECT_EQ(submit->coding, c.coding) << c.pdu;
    EXPECT_EQ(submit->status_report_requested, c.report) << c.pdu;
    EXPECT_EQ(submit->tpdu_octets, c.tpdu_octets) << c.pdu;
  }
}

// Every entry must be refused, whether too short, too long, of the wrong kind or with a length
// that overruns its limits; 0xA1 is 161 septets, and FF31 claims 255 service-centre octets with
// one present.
TEST(SimSubmitDecoder, RefusesWhatIsNoCompleteSubmit) {
  const std::string_view cases[] = {
      "",
      "00",
      "0031000B919761214365F70000FF02C8",      // user data cut short
      "0031000B919761214365F70000FF02C83400",  // an octet too many
      "0031000B919761214365F7000CFF02C834",    // reserved coding
      "0030000B919761214365F70000FF02C834",    // a deliver, not a submit
      "0031001F919761214365F70000FF02C834",    // 31 address digits
      "0071000B919761214365F70000FF02C834",    // header longer than the data
      "0031000B919761214365F70000FFA1C834",    // 161 septets claimed
      "0031000B919761214365F70000FF02C83G",    // not hexadecimal
      "FF31",                                  // service-centre part beyond the end
  };
  for (std::string_view pdu : cases) EXPECT_FALSE(DecodeSubmitPdu(pdu)) << pdu;
}

// Every proper prefix of a valid PDU, from empty up to one hex digit short, must be refused,
// including odd lengths that cut an octet in half.
TEST(SimSubmitDecoder, SurvivesEveryTruncationOfAValidPdu) {
  const std::string pdu = "0071000B919761214365F70000FF09" "0500032A0201" "9069";
  for (std::size_t length = 0; length < pdu.size(); ++length)
    EXPECT_FALSE(DecodeSubmitPdu(std::string_view(pdu).substr(0, length))) << length;
}

TEST(SimPduWriter, DeliverReadsBackThroughTheCoreCodec) {
  // The core codec decodes under code page 1251 for these cases; the last line of the test sets it
  // back so later tests do not inherit it.
  SetACPForTesting(1251);
  const struct {
    std::string_view text;
    std::u16string_view decoded;
  } cases[] = {{"Hello @ $_", u"Hello @ $_"}, {"Привет", u"Привет"}, {"", u""}};
  for (const auto& c : cases) {
    // A short text with group reference 1 must come out as a single part.
    const auto pdus = BuildDeliverPdus("+79160000000", "+79031112233", c.text, kTime, 1);
    ASSERT_TRUE(pdus && pdus->size() == 1u) << c.text;
    const CSMSMessage message = Decode(pdus->front().hex);
    EXPECT_EQ(message.type, 1);
    EXPECT_EQ(message.phone, u"+79031112233");
    EXPECT_EQ(message.sc_phone, u"+79160000000");
    EXPECT_EQ(message.sms_text, c.decoded);
    EXPECT_EQ(message.sc_time.wYear, 2008);
    EXPECT_EQ(message.sc_time.wSecond, 5);
    // The service-centre part of "+79160000000" is 8 octets: its length octet, its type octet and
    // six octets for eleven digits, the last padded. So the TPDU is the rest of the hex.
    EXPECT_EQ(static_cast<std::size_t>(pdus->front().tpdu_length), pdus->front().hex.size() / 2 - 8);
    // and the simulator's own reader agrees
    const auto deliver = DecodeDeliverPdu(pdus->front().hex, true);
    ASSERT_TRUE(deliver);
    EXPECT_EQ(deliver->text, c.text);
  }
  SetACPForTesting(0);
}

// 200 7-bit characters need two parts: with a concatenation header each part holds 153 septets, so
// 153 + 47. Each part carries reference 42, and numbering starts at 1.
TEST(SimPduWriter, LongTextsBecomeNumberedParts) {
  const std::string latin(200, 'x');
  const auto parts = BuildDeliverPdus("", "+79031112233", latin, kTime, 42);
  ASSERT_TRUE(parts && parts->size() == 2u);
  std::u16string joined;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    const CSMSMessage part = Decode((*parts)[i].hex);
    EXPECT_EQ(part.group_id, 42);
    EXPECT_EQ(part.group_count, 2);
    EXPECT_EQ(part.group_index, i + 1);
    joined += part.sms_text;
  }
  EXPECT_EQ(joined, std::u16string(200, u'x'));
  // One "ж" puts the whole text in UCS2: 140 octets less the 6-octet header leave 134, room for 67
  // characters per part.
  const auto ucs2 = BuildDeliverPdus("", "+79031112233", std::string(71, 'x') + "ж", kTime, 1);
  ASSERT_TRUE(ucs2);
  EXPECT_EQ(ucs2->size(), 2u);  // 72 UCS2 characters: 67 + 5
  // A sender that is not a number is refused; the builder then returns no value instead of PDUs.
  EXPECT_FALSE(BuildDeliverPdus("", "Bank", "text", kTime, 1));
}

TEST(SimPduWriter, StatusReportCarriesReferenceRecipientAndDelivered) {
  // The TPDU is 25 octets: first octet, reference, recipient (length, type and six digit octets),
  // two 7-octet stamps and the status octet, with the service-centre part left out.
  const auto report = BuildStatusReportPdu("+79160000000", 200, "+79161234567", kTime, kTime, kStatusDelivered);
  ASSERT_TRUE(report);
  const CSMSMessage message = Decode(report->hex);
  EXPECT_EQ(message.type, 5);
  EXPECT_EQ(message.handle, 200);
  EXPECT_EQ(message.phone, u"+79161234567");
  EXPECT_EQ(message.errcode, 0);
  EXPECT_EQ(message.time.wMinute, 30);
  EXPECT_EQ(report->tpdu_length, 25);
}

TEST(SimPduReader, DeliverWithOrWithoutServiceCentre) {
  // The TPDU alone is 42 hex digits, 21 octets. The flag must match the hex: with it wrong either
  // way the decoder refuses.
  const std::string tpdu = "040B919761214365F700008010512103502102C834";
  const auto with = DecodeDeliverPdu("07919761000000F0" + tpdu, true);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->sender, "+79161234567");
  EXPECT_EQ(with->text, "Hi");
  EXPECT_EQ(with->tpdu_octets, 21u);
  EXPECT_TRUE(DecodeDeliverPdu(tpdu, false));
  EXPECT_FALSE(DecodeDeliverPdu(tpdu, true));
  EXPECT_FALSE(DecodeDeliverPdu("07919761000000F0" + tpdu, false));
}

TEST(SimJsonLog, QuotesEverythingThatNeedsIt) {
  EXPECT_EQ(JsonQuote("a\"b\\c\n\r\t\x01 Да €"), "\"a\\\"b\\\\c\\n\\r\\t\\u0001 Да €\"");
  // The lone byte is replaced by U+FFFD, written as its three UTF-8 bytes.
  EXPECT_EQ(JsonQuote("\xFF"), "\"\xEF\xBF\xBD\"");  // invalid UTF-8 becomes U+FFFD
}

}  // namespace
