/*
 * Tests CSMSList, which owns CSMSMessage records and a header of username, usercode and lang_id.
 * SaveXml writes them as one MESSAGES element with each record as a child on a single line, and
 * SaveXmlUtf8 gives the same text in UTF-8. LoadXml and LoadXmlUtf8 clear the header and records
 * before reading, so a failed or empty load leaves an empty list. The clock override pins any
 * current time that serialisation reads.
 */
#include "core/sms_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/result_codes.h"
#include "platform/clock.h"
#include "platform/utf.h"

namespace {

using namespace std::chrono;

// Used for both time fields of each record, so every expected element has fixed time strings.
const SYSTEMTIME kExampleTime{2008, 1, 2, 15, 12, 30, 0, 0};  // "128448738000000000"

std::unique_ptr<CSMSMessage> Record(std::u16string phone, std::u16string text) {
  auto m = std::make_unique<CSMSMessage>();
  m->phone = std::move(phone);
  m->sms_text = std::move(text);
  m->time = m->sc_time = kExampleTime;
  return m;
}

// The serialised MESSAGE element of Record(phone, text) with `extra` fields as written.
std::u16string ExpectedMessage(std::u16string_view phone, std::u16string_view text,
                               std::u16string_view handle_type = u"handle=\"0\" type=\"0\"",
                               std::u16string_view errcode = u"0") {
  // Attribute order is fixed, and fields the record leaves alone show their defaults: module and
  // direct -1, sender "SMS", rule "none".
  return std::u16string(u"<MESSAGE sms_text=\"") + std::u16string(text) + u"\" " +
         std::u16string(handle_type) + u" phone=\"" + std::u16string(phone) +
         u"\" sc_phone=\"\" module=\"-1\" module_index=\"0\" time=\"128448738000000000\" "
         u"sc_time=\"128448738000000000\" group_id=\"0\" group_count=\"0\" group_index=\"0\" "
         u"errcode=\"" + std::u16string(errcode) +
         u"\" errmsg=\"\" direct=\"-1\" process=\"0\" id=\"0\" id_user=\"0\" id_thread=\"0\" "
         u"id_module=\"0\" id_rule=\"0\" id_action=\"0\" sender_name=\"SMS\" rule_name=\"none\"/>";
}

class SmsListTest : public ::testing::Test {
 protected:
  ScopedClockOverride clock_{sys_days{2010y / March / 7} + 8h};
  CSMSList list_;
};

// Escaping: a newline becomes &#10;, & becomes &amp;, < becomes &lt; and a quote becomes &quot;,
// while > stays as is. An unset lang_id is written as 2048.
TEST_F(SmsListTest, SerialisesOneMessageExactly) {
  list_.username = u"ivan";
  list_.usercode = u"secret";
  list_.Add(Record(u"+79001234567", u"Привет\n&<>\""));
  std::u16string out;
  ASSERT_EQ(list_.SaveXml(&out), S_OK);
  EXPECT_EQ(out, u"<MESSAGES username=\"ivan\" usercode=\"secret\" lang_id=\"2048\">" +
                     ExpectedMessage(u"+79001234567", u"Привет&#10;&amp;&lt;>&quot;") +
                     u"</MESSAGES>");
}

TEST_F(SmsListTest, SerialisesTwoMessagesInListOrderOnOneLine) {
  list_.lang_id = 1049;
  list_.Add(Record(u"111", u"first"));
  auto second = Record(u"222", u"second");
  second->handle = 7;
  second->type = 3;
  // Written as signed decimal: 0xC7000014 read as a signed 32-bit value is -956301292.
  second->errcode = SMS_E_TIMEOUT;
  list_.Add(std::move(second));
  std::u16string out;
  ASSERT_EQ(list_.SaveXml(&out), S_OK);
  EXPECT_EQ(out, u"<MESSAGES username=\"\" usercode=\"\" lang_id=\"1049\">" +
                     ExpectedMessage(u"111", u"first") +
                     ExpectedMessage(u"222", u"second", u"handle=\"7\" type=\"3\"", u"-956301292") +
                     u"</MESSAGES>");
  std::string utf8;
  ASSERT_EQ(list_.SaveXmlUtf8(&utf8), S_OK);
  // The UTF-8 form is exactly the UTF-16 form converted, with no header or newline added.
  EXPECT_EQ(utf8, Utf8FromUtf16(out));
}

// The earlier record is discarded. Every child element becomes a record whatever its name, while
// text, comments, processing instructions and CDATA are skipped. At past the end gives nullptr.
TEST_F(SmsListTest, LoadReadsHeaderAndEveryChildElementWhateverItsName) {
  list_.Add(Record(u"old", u"replaced by the load"));
  ASSERT_EQ(list_.LoadXml(u"<MESSAGES username=\"u\" usercode=\"c\" lang_id=\"1033\">"
                          u"<MESSAGE phone=\"1\"/>text<!-- note --><ITEM phone=\"2\"/>"
                          u"<?pi x?><![CDATA[data]]><MESSAGE phone=\"3\"><X/></MESSAGE></MESSAGES>"),
            S_OK);
  EXPECT_EQ(list_.username, u"u");
  EXPECT_EQ(list_.usercode, u"c");
  EXPECT_EQ(list_.lang_id, 1033);
  ASSERT_EQ(list_.Count(), 3u);
  EXPECT_EQ(list_.At(0)->phone, u"1");
  EXPECT_EQ(list_.At(1)->phone, u"2");
  EXPECT_EQ(list_.At(2)->phone, u"3");
  EXPECT_EQ(list_.At(3), nullptr);
}

TEST_F(SmsListTest, MissingOrBadHeaderKeepsClearedValues) {
  list_.username = u"stale";
  list_.lang_id = 1;
  // The header is cleared before reading, so username goes empty and the unparsable lang_id leaves
  // the cleared value 2048.
  ASSERT_EQ(list_.LoadXml(u"<MESSAGES lang_id=\"english\"/>"), S_OK);
  EXPECT_EQ(list_.username, u"");
  EXPECT_EQ(list_.lang_id, 2048);
  EXPECT_EQ(list_.Count(), 0u);
}

TEST_F(SmsListTest, EmptyTextIsAnEmptyListAndSuccess) {
  list_.Add(Record(u"1", u"x"));
  list_.usercode = u"c";
  EXPECT_EQ(list_.LoadXml(u""), S_OK);
  EXPECT_EQ(list_.LoadXmlUtf8(""), S_OK);
  EXPECT_EQ(list_.Count(), 0u);
  EXPECT_EQ(list_.usercode, u"");
}

// Each bad document returns SMS_E_XML and empties the list, including the record added just
// before. A valid load right after shows that the list still works.
TEST_F(SmsListTest, BadDocumentsFailWithTheBatchCodeAndLeaveAUsableEmptyList) {
  std::u16string deep;
  for (int i = 0; i < 100000; ++i) deep += u"<MESSAGES>";
  const std::u16string bad[] = {
      u"<messages/>",                                    // names are case-sensitive
      u"<ROOT><MESSAGES/></ROOT>",                       // not at the top level
      u"<MESSAGES><MESSAGE phone=\"1\"/>",               // truncated
      u"<MESSAGES><MESSAGE phone=\"1/></MESSAGES>",      // broken attribute
      u"not xml at all",
      u"<MESSAGES><MESSAGE></MESSAGES>",                  // mismatched end tag
      deep,                                              // deeply nested, never closed
  };
  for (const std::u16string& text : bad) {
    list_.Add(Record(u"1", u"x"));
    EXPECT_EQ(list_.LoadXml(text), SMS_E_XML) << Utf8FromUtf16(text.substr(0, 60));
    EXPECT_EQ(list_.Count(), 0u);
    ASSERT_EQ(list_.LoadXml(u"<MESSAGES><MESSAGE/></MESSAGES>"), S_OK);
    EXPECT_EQ(list_.Count(), 1u);
  }
}

// Nesting inside a MESSAGE is not read, so 100000 levels still give a single record.
TEST_F(SmsListTest, DeeplyNestedMessagesAreReadAsOneRecord) {
  std::u16string text = u"<MESSAGES><MESSAGE phone=\"deep\">";
  for (int i = 0; i < 100000; ++i) text += u"<X>";
  for (int i = 0; i < 100000; ++i) text += u"</X>";
  text += u"</MESSAGE></MESSAGES>";
  ASSERT_EQ(list_.LoadXml(text), S_OK);
  ASSERT_EQ(list_.Count(), 1u);
  EXPECT_EQ(list_.At(0)->phone, u"deep");
}

TEST_F(SmsListTest, SaveThenLoadRoundTripsAManyMessageList) {
  list_.username = u"Пользователь";
  for (int i = 0; i < 500; ++i)
    list_.Add(Record(u"+7900" + Utf16FromUtf8(std::to_string(i)), u"текст\t" + std::u16string(i % 40, u'x')));
  std::u16string first;
  ASSERT_EQ(list_.SaveXml(&first), S_OK);
  // The constructor loads the text; saving the copy must reproduce the first output exactly.
  CSMSList copy(first);
  ASSERT_EQ(copy.Count(), 500u);
  EXPECT_EQ(copy.username, u"Пользователь");
  std::u16string second;
  ASSERT_EQ(copy.SaveXml(&second), S_OK);
  EXPECT_EQ(second, first);
}

TEST_F(SmsListTest, SaveFailureReturnsTheBatchCodeAndLeavesOutputAlone) {
  auto bad = Record(u"1", u"x");
  // Day 32 cannot be written, so the save fails with SMS_E_XML and leaves the caller's string as
  // it was.
  bad->sc_time.wDay = 32;
  list_.Add(std::move(bad));
  std::u16string out = u"untouched";
  EXPECT_EQ(list_.SaveXml(&out), SMS_E_XML);
  EXPECT_EQ(out, u"untouched");
}

// The main thread saves while another adds. Each snapshot parses, and its count never drops below
// the one before, so each save sees a whole prefix of the additions.
TEST_F(SmsListTest, OneThreadFillsWhileAnotherSerialises) {
  constexpr int kCount = 300;
  std::atomic<bool> done{false};
  std::thread filler([&] {
    for (int i = 0; i < kCount; ++i) list_.Add(Record(u"1", u"x"));
    done = true;
  });
  std::size_t last = 0;
  bool ordered = true;
  while (!done) {
    std::u16string out;
    ASSERT_EQ(list_.SaveXml(&out), S_OK);
    CSMSList snapshot(out);
    ordered = ordered && snapshot.Count() >= last;
    last = snapshot.Count();
  }
  filler.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(list_.Count(), static_cast<std::size_t>(kCount));
}

}  // namespace
