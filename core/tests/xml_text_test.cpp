// Message lists are written straight to text; these cases hold that text to what the DOM
// writes for the same record, so the two can never drift apart.
#include "core/xml_text.h"

#include <gtest/gtest.h>

#include "core/sms_list.h"
#include "core/xml_helper.h"

namespace {

// The record serialised the DOM way: a fresh element, WriteXml, then Save.
std::u16string ThroughDom(const CSMSMessage& message) {
  // A new helper per call, so the element is the document's only content and Save returns exactly
  // this one record.
  CXMLHelper xml;
  XmlElement element;
  EXPECT_EQ(xml.AppendElement({}, u"MESSAGE", std::nullopt, &element), S_OK);
  EXPECT_EQ(message.WriteXml(xml, element), S_OK);
  return xml.Save();
}

std::u16string Direct(const CSMSMessage& message) {
  std::u16string text;
  EXPECT_EQ(message.WriteXmlText(u"MESSAGE", text), S_OK);
  return text;
}

TEST(XmlText, EveryCodeUnitIsWrittenAsTheDomWritesIt) {
  CSMSMessage message;
  // Both times are fixed, so only sms_text changes between passes.
  message.time = message.sc_time = SYSTEMTIME{2008, 1, 2, 15, 12, 30, 0, 0};
  // Each code unit alone, between plain letters; the surrogates among them stand unpaired.
  for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
    message.sms_text = u"a";
    message.sms_text.push_back(static_cast<char16_t>(unit));
    message.sms_text.push_back(u'z');
    // 65535 passes. ASSERT stops at the first unit where the two writers differ and prints it.
    ASSERT_EQ(Direct(message), ThroughDom(message)) << "code unit " << static_cast<unsigned>(unit);
  }
}

TEST(XmlText, TrickyTextsMatchTheDom) {
  // pair holds U+1F600 as a well-formed surrogate pair. reversed puts the low half before the
  // high, leaving both unpaired.
  const char16_t pair[] = {u'x', 0xD83D, 0xDE00, u'y', 0};
  const char16_t reversed[] = {0xDE00, 0xD83D, 0};
  // No terminator: the view below takes length 3, so the NUL stays inside the text.
  const char16_t with_nul[] = {u'a', 0, u'b'};
  CSMSMessage message;
  message.time = message.sc_time = SYSTEMTIME{1601, 1, 1, 1, 0, 0, 0, 0};
  for (std::u16string_view text :
       {std::u16string_view(u""), std::u16string_view(u"Привет,\r\n\t<мир> & \"всё\" 'ok' >"),
        std::u16string_view(pair), std::u16string_view(reversed),
        std::u16string_view(with_nul, 3), std::u16string_view(u"&amp; already escaped")}) {
    message.sms_text = message.phone = message.errmsg = message.sender_name = std::u16string(text);
    // 0xC7000014 has its top bit set, so as an HRESULT it is negative, like module -1. Both
    // writers must keep the sign.
    message.errcode = static_cast<HRESULT>(0xC7000014);
    message.module = -1;
    message.handle = 255;
    EXPECT_EQ(Direct(message), ThroughDom(message));
  }
}

// The DOM document is built by hand in SaveXml's order: username, usercode and lang_id on
// MESSAGES, then one MESSAGE per message. Count 0 covers an empty list.
TEST(XmlText, ListTextMatchesTheDomDocument) {
  for (int count : {0, 1, 3}) {
    CSMSList list;
    list.username = u"оператор <1>";
    list.usercode = u"pa\"ss";
    // 1049 is the Windows language id for Russian.
    list.lang_id = 1049;
    CXMLHelper xml;
    XmlElement root;
    ASSERT_EQ(xml.AppendElement({}, u"MESSAGES", std::nullopt, &root), S_OK);
    xml.SetValue(root, u"username", list.username);
    xml.SetValue(root, u"usercode", list.usercode);
    xml.SetValue(root, u"lang_id", list.lang_id);
    for (int i = 0; i < count; ++i) {
      auto message = std::make_unique<CSMSMessage>();
      message->sms_text = u"часть " + std::u16string(1, static_cast<char16_t>(u'1' + i));
      XmlElement element;
      ASSERT_EQ(xml.AppendElement(root, u"MESSAGE", std::nullopt, &element), S_OK);
      ASSERT_EQ(message->WriteXml(xml, element), S_OK);
      // The list takes ownership only after WriteXml has used the message.
      list.Add(std::move(message));
    }
    std::u16string text;
    ASSERT_EQ(list.SaveXml(&text), S_OK);
    EXPECT_EQ(text, xml.Save()) << count << " messages";
  }
}

TEST(XmlText, NumbersKeepTheirSign) {
  std::u16string out;
  // -956301292 is 0xC7000014 read as a signed 32-bit number. The tick count needs all 64 bits.
  AppendXmlAttribute(out, u"errcode", std::int64_t{-956301292});
  AppendXmlAttribute(out, u"time", std::int64_t{128448738000000000});
  EXPECT_EQ(out, u" errcode=\"-956301292\" time=\"128448738000000000\"");
}

}  // namespace
