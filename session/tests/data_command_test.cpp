/*
 * Tests the data-command payload helpers. One group builds the header aimed at the data thread,
 * and turns a MESSAGES document plus the user's credentials into a UTF-16LE request payload ending
 * in a NUL. Another reads list and error replies back out of such payloads, and a third converts
 * between bytes and text. A request is built from an empty string, from a received document or
 * from a CSMSList's saved XML. ReadListPayload and ReadErrorPayload report an empty payload as
 * S_FALSE and malformed or wrongly rooted XML as SMS_E_XML, and several tests check that a failed
 * call leaves its outputs as they were.
 */
#include "session/data_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/result_codes.h"
#include "session/session_commands.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The Cyrillic user name gives the UTF-16LE byte checks below a code unit above 0xFF.
const SessionCredentials kUser{u"иван", u"secret"};

std::u16string Text(const Bytes& payload) { return TextFromPayload(payload); }

TEST(DataCommandTest, RequestHeaderIsAddressedToTheDataThread) {
  PacketHeader expected;
  expected.DestinationThreadID = 5;
  expected.CommandClass = CLASS_DATA;
  expected.Command = SMS_SEND_STAT;
  EXPECT_EQ(DataCommandHeader(SMS_SEND_STAT), expected);
}

TEST(DataCommandTest, EmptyRequestIsAMessagesElementWithTheUserInUtf16LeAndANul) {
  Bytes payload;
  ASSERT_EQ(BuildRequestPayload(u"", kUser, payload), S_OK);
  const std::u16string expected = u"<MESSAGES username=\"иван\" usercode=\"secret\"/>";
  // Two bytes per UTF-16 code unit, plus a two-byte NUL terminator.
  ASSERT_EQ(payload.size(), 2 * expected.size() + 2);
  EXPECT_EQ(payload[0], '<');
  EXPECT_EQ(payload[1], 0);
  // Index 20 is the first character of the user name: '<' is 0, MESSAGES is 1 to 8, the space is
  // 9, username is 10 to 17, '=' is 18 and the quote is 19.
  EXPECT_EQ(payload[2 * 20], 0x38);  // 'и' U+0438, low byte first
  EXPECT_EQ(payload[2 * 20 + 1], 0x04);
  EXPECT_EQ(payload[payload.size() - 2], 0);
  EXPECT_EQ(payload[payload.size() - 1], 0);
  EXPECT_EQ(Text(payload), expected);
}

TEST(DataCommandTest, RequestFromAReceivedDocumentKeepsItAndSetsTheUserAgain) {
  const std::u16string received =
      u"<MESSAGES username=\"old\" usercode=\"x\" lang_id=\"2048\"><MESSAGE id=\"4\" readed=\"1\"/></MESSAGES>";
  Bytes payload;
  ASSERT_EQ(BuildRequestPayload(received, kUser, payload), S_OK);
  // The old username and usercode are replaced by kUser's, while lang_id and the child MESSAGE
  // element pass through unchanged.
  EXPECT_EQ(Text(payload),
            u"<MESSAGES username=\"иван\" usercode=\"secret\" lang_id=\"2048\"><MESSAGE id=\"4\" readed=\"1\"/></MESSAGES>");
}

TEST(DataCommandTest, RequestFromAListCarriesItsMessages) {
  CSMSList list;
  auto message = std::make_unique<CSMSMessage>();
  message->phone = u"+79001234567";
  message->sms_text = u"привет";
  list.Add(std::move(message));
  std::u16string document;
  ASSERT_EQ(list.SaveXml(&document), S_OK);
  Bytes payload;
  ASSERT_EQ(BuildRequestPayload(document, kUser, payload), S_OK);

  // Reading the built payload back shows that the saved list's message survives the rewrite and
  // that the credentials land in the list's own fields.
  CSMSList read;
  ASSERT_EQ(ReadListPayload(payload, read), S_OK);
  ASSERT_EQ(read.Count(), 1u);
  EXPECT_EQ(read.At(0)->sms_text, u"привет");
  EXPECT_EQ(read.username, kUser.username);
  EXPECT_EQ(read.usercode, kUser.usercode);
}

TEST(DataCommandTest, RequestFromSomethingElseThanAMessagesDocumentFails) {
  // The sentinel byte shows that a failed build leaves the output vector as it was.
  Bytes payload = {9};
  // The root name is matched case-sensitively, and an unclosed tag fails the same way as text that
  // is not XML at all.
  for (const std::u16string_view document : {u"<messages/>", u"<MESSAGES", u"plain text"})
    EXPECT_EQ(BuildRequestPayload(document, kUser, payload), SMS_E_XML) << std::string(document.begin(), document.end());
  EXPECT_EQ(payload, Bytes{9});
}

TEST(DataCommandTest, EmptyReplyPayloadDiffersFromAnEmptyMessagesDocument) {
  CSMSList list;
  list.username = u"stale";
  // A payload with no text, whether empty or a lone NUL, yields S_FALSE, and it still resets the
  // list, as the cleared username shows.
  EXPECT_EQ(ReadListPayload({}, list), S_FALSE);
  EXPECT_EQ(list.username, u"");
  EXPECT_EQ(ReadListPayload(Bytes{0, 0}, list), S_FALSE);

  // A well-formed but empty MESSAGES element is S_OK with no items, while any other root element
  // is an XML error.
  const Bytes empty_document = PayloadFromText(u"<MESSAGES/>");
  EXPECT_EQ(ReadListPayload(empty_document, list), S_OK);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(ReadListPayload(PayloadFromText(u"<ERROR/>"), list), SMS_E_XML);
}

TEST(DataCommandTest, PayloadTextEndsAtTheFirstNulAndIgnoresAnOddByte) {
  // Code units are read as little-endian byte pairs; the NUL at bytes 4 and 5 ends the text, so
  // 'c' is never reached.
  EXPECT_EQ(TextFromPayload(Bytes{'a', 0, 'b', 0, 0, 0, 'c', 0}), u"ab");
  // The trailing unpaired byte is dropped rather than read as half a character.
  EXPECT_EQ(TextFromPayload(Bytes{'a', 0, 'b'}), u"a");
  // A surrogate pair travels as two code units in each direction, and PayloadFromText appends the
  // two-byte NUL.
  EXPECT_EQ(TextFromPayload(Bytes{0x3D, 0xD8, 0x00, 0xDE}), u"\U0001F600");
  EXPECT_EQ(PayloadFromText(u"\U0001F600"), (Bytes{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
}

TEST(DataCommandTest, ErrorPayloadCarriesMessageAndCode) {
  Bytes payload;
  // The characters <, & and > in the message must survive the XML round trip, and so must the
  // negative code.
  ASSERT_EQ(BuildErrorPayload(u"Неверный пароль <&>", -956301292, payload), S_OK);
  std::u16string message;
  std::int32_t code = 0;
  ASSERT_EQ(ReadErrorPayload(payload, message, code), S_OK);
  EXPECT_EQ(message, u"Неверный пароль <&>");
  EXPECT_EQ(code, -956301292);
}

TEST(DataCommandTest, ErrorElementIsFoundUnderMessagesToo) {
  std::u16string message;
  std::int32_t code = 0;
  // ERROR is found whether it is the root or a child of MESSAGES.
  EXPECT_EQ(ReadErrorPayload(PayloadFromText(u"<MESSAGES><ERROR message=\"m\" code=\"7\"/></MESSAGES>"),
                             message, code),
            S_OK);
  EXPECT_EQ(message, u"m");
  EXPECT_EQ(code, 7);
}

TEST(DataCommandTest, ErrorPayloadWithoutAnErrorElementOrTextIsReported) {
  // The preset values show that no failing path writes the outputs.
  std::u16string message = u"kept";
  std::int32_t code = 3;
  // An empty payload is S_FALSE; a MESSAGES document without ERROR, or an unclosed ERROR tag, is
  // an XML error.
  EXPECT_EQ(ReadErrorPayload({}, message, code), S_FALSE);
  EXPECT_EQ(ReadErrorPayload(PayloadFromText(u"<MESSAGES/>"), message, code), SMS_E_XML);
  EXPECT_EQ(ReadErrorPayload(PayloadFromText(u"<ERROR"), message, code), SMS_E_XML);
  EXPECT_EQ(message, u"kept");
  EXPECT_EQ(code, 3);
}

}  // namespace
