/*
 * Holds CXMLHelper to its contract: attribute texts survive Save and Load unchanged, FindElement
 * matches only direct children by exact name, and numbers and times parse strictly, leaving the
 * target alone on failure. Names that cannot be written are refused, and a failed Load leaves an
 * empty document that still takes new content. Each test gets a fresh fixture with one helper,
 * xml_, plus Root to add a top-level element. Round-trip tests use a separate writer and reader,
 * so what is read comes only from the saved text.
 */
#include "core/xml_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf.h"

namespace {

class XmlHelperTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, so on failure the test goes on with the empty element that
  // AppendElement leaves in *out.
  XmlElement Root(std::u16string_view name = u"ROOT") {
    XmlElement root;
    EXPECT_EQ(xml_.AppendElement({}, name, std::nullopt, &root), S_OK);
    return root;
  }

  // The attribute names of `element` in document order.
  static std::vector<std::string> AttributeNames(XmlElement element) {
    std::vector<std::string> names;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
      names.emplace_back(a.name());
    return names;
  }

  CXMLHelper xml_;
};

TEST_F(XmlHelperTest, TextsSurviveSaveAndLoadExactly) {
  // Each text stresses one rule: line ends of every kind, tabs and edge spaces, characters XML
  // must escape, non-ASCII text with a surrogate pair, and the empty string.
  const std::u16string texts[] = {
      u"line one\nline two",
      u"windows\r\nbreaks\rand a lone CR",
      u"\ttabbed\t",
      u"  leading and trailing spaces  ",
      u"quotes \" and ' apostrophes",
      u"<markup> & &amp; ]]> --> <!--",
      u"Привет, мир! Ёё",
      u"emoji \U0001F600 and ∑",
      u"",
  };
  for (const std::u16string& text : texts) {
    CXMLHelper writer;
    XmlElement root;
    ASSERT_EQ(writer.AppendElement({}, u"ROOT", std::nullopt, &root), S_OK);
    ASSERT_EQ(writer.SetValue(root, u"text", text), S_OK);
    const std::u16string saved = writer.Save();

    CXMLHelper reader;
    ASSERT_EQ(reader.Load(saved), S_OK) << Utf8FromUtf16(saved);
    ASSERT_EQ(reader.FindElement({}, u"ROOT", std::nullopt, &root), S_OK);
    std::u16string back;
    ASSERT_EQ(reader.GetText(root, u"text", &back), S_OK);
    EXPECT_EQ(back, text) << Utf8FromUtf16(saved);
  }
}

TEST_F(XmlHelperTest, LiteralLineBreaksInForeignInputAreKept) {
  // Literal breaks and tabs in a quoted value would become spaces under attribute normalisation.
  // kParseFlags has neither that nor line-end folding, so CR LF stays two units.
  ASSERT_EQ(xml_.Load(u"<ROOT a=\"x\ny\r\nz\tw\"/>"), S_OK);
  XmlElement root;
  ASSERT_EQ(xml_.FindElement({}, u"ROOT", std::nullopt, &root), S_OK);
  std::u16string value;
  ASSERT_EQ(xml_.GetText(root, u"a", &value), S_OK);
  EXPECT_EQ(value, u"x\ny\r\nz\tw");
}

TEST_F(XmlHelperTest, SaveHasNoDeclarationNoIndentationAndKeepsAttributeOrder) {
  XmlElement root = Root();
  ASSERT_EQ(xml_.SetValue(root, u"zeta", u"1"), S_OK);
  ASSERT_EQ(xml_.SetValue(root, u"alpha", -5), S_OK);
  ASSERT_EQ(xml_.SetValue(root, u"mid", u"x"), S_OK);
  // SetUtf8 changes an existing attribute's value in place, so zeta stays first.
  ASSERT_EQ(xml_.SetValue(root, u"zeta", u"replaced"), S_OK);  // keeps its place
  XmlElement child;
  ASSERT_EQ(xml_.AppendElement(root, u"CHILD", u"first", &child), S_OK);
  ASSERT_EQ(xml_.AppendElement(root, u"CHILD", u"", &child), S_OK);  // empty: no name attribute
  // format_raw and format_no_declaration give a single line with no <?xml?> header, and the
  // childless CHILD elements are written self-closed.
  EXPECT_EQ(xml_.Save(),
            u"<ROOT zeta=\"replaced\" alpha=\"-5\" mid=\"x\"><CHILD name=\"first\"/><CHILD/></ROOT>");
  EXPECT_EQ(xml_.SaveUtf8(), Utf8FromUtf16(xml_.Save()));
}

TEST_F(XmlHelperTest, FindElementLooksAtDirectChildrenByExactName) {
  // The parse flags drop the declaration and keep the comment. The comment is not an element, so
  // the top-level search skips it and finds ROOT.
  ASSERT_EQ(xml_.Load(u"<?xml version=\"1.0\"?><!-- c --><ROOT><A name=\"one\"><B/></A>"
                      u"<a name=\"two\"/><A name=\"two\" id=\"2\"/><A name=\"two\" id=\"3\"/></ROOT>"),
            S_OK);
  XmlElement root;
  ASSERT_EQ(xml_.FindElement({}, u"ROOT", std::nullopt, &root), S_OK);

  XmlElement found;
  ASSERT_EQ(xml_.FindElement(root, u"A", std::nullopt, &found), S_OK);
  EXPECT_STREQ(found.attribute("name").value(), "one");
  // The lowercase a named two does not match, since element names are compared byte for byte.
  ASSERT_EQ(xml_.FindElement(root, u"A", u"two", &found), S_OK);
  EXPECT_STREQ(found.attribute("id").value(), "2");  // the first in document order

  struct Miss {
    XmlElement parent;
    std::u16string_view name;
    std::optional<std::u16string_view> name_value;
  };
  const Miss misses[] = {
      {root, u"B", std::nullopt},      // a grandchild, not a child
      {{}, u"A", std::nullopt},        // not at the top level
      {{}, u"root", std::nullopt},     // case matters
      {root, u"A", u"TWO"},            // the name value must match exactly
      {root, u"A", u""},
  };
  for (const Miss& m : misses) {
    // Seeded with root, so the check below shows FindElement clears *out on a miss.
    found = root;
    EXPECT_EQ(xml_.FindElement(m.parent, m.name, m.name_value, &found), E_FAIL)
        << Utf8FromUtf16(m.name);
    EXPECT_FALSE(found);
  }
}

TEST_F(XmlHelperTest, GetIntIsStrictSignedDecimal) {
  struct Case {
    const char16_t* text;
    std::optional<std::int32_t> value;
  };
  // Accepted: an optional sign and leading zeros within int32. Refused: out of range, empty,
  // spaces, hex, fractions, bare or doubled signs, trailing letters and the fullwidth digit.
  // -2147483647 - 1 is spelled this way because 2147483648 alone does not fit an int.
  const Case cases[] = {
      {u"0", 0},           {u"-1", -1},          {u"+17", 17},          {u"007", 7},
      {u"2147483647", 2147483647},                {u"-2147483648", -2147483647 - 1},
      {u"2147483648", {}}, {u"-2147483649", {}}, {u"99999999999", {}},  {u"", {}},
      {u" 1", {}},         {u"1 ", {}},          {u"0x10", {}},         {u"1.5", {}},
      {u"+", {}},          {u"-", {}},           {u"+-1", {}},          {u"--1", {}},
      {u"12abc", {}},      {u"１", {}},
  };
  XmlElement root = Root();
  for (const Case& c : cases) {
    ASSERT_EQ(xml_.SetValue(root, u"v", c.text), S_OK);
    // A sentinel: after DISP_E_TYPEMISMATCH it must still read 12345.
    std::int32_t out = 12345;
    const HRESULT hr = xml_.GetInt(root, u"v", &out);
    if (c.value) {
      EXPECT_EQ(hr, S_OK) << Utf8FromUtf16(c.text);
      EXPECT_EQ(out, *c.value) << Utf8FromUtf16(c.text);
    } else {
      EXPECT_EQ(hr, DISP_E_TYPEMISMATCH) << Utf8FromUtf16(c.text);
      EXPECT_EQ(out, 12345) << Utf8FromUtf16(c.text);
    }
  }
}

TEST_F(XmlHelperTest, MissingAttributeOrElementFailsAndLeavesTargetsUntouched) {
  XmlElement root = Root();
  std::u16string text = u"keep";
  std::int32_t number = 7;
  SYSTEMTIME time{2000, 1, 6, 1, 0, 0, 0, 0};
  const SYSTEMTIME time_before = time;
  // A root without the attribute and a null handle both give E_FAIL. DISP_E_TYPEMISMATCH is kept
  // for a value that is present but cannot be parsed.
  for (XmlElement element : {root, XmlElement()}) {
    EXPECT_EQ(xml_.GetText(element, u"absent", &text), E_FAIL);
    EXPECT_EQ(xml_.GetInt(element, u"absent", &number), E_FAIL);
    EXPECT_EQ(xml_.GetTime(element, u"absent", &time), E_FAIL);
  }
  EXPECT_EQ(text, u"keep");
  EXPECT_EQ(number, 7);
  EXPECT_EQ(time, time_before);
}

TEST_F(XmlHelperTest, TimeIsTheDecimalCountOf100nsSince1601) {
  XmlElement root = Root();
  const SYSTEMTIME written{2008, 1, 2, 15, 12, 30, 0, 0};
  ASSERT_EQ(xml_.SetTime(root, u"time", written), S_OK);
  // The value counts 100 ns ticks: 128448738000000000 / 10^7 = 12844873800 whole seconds, with no
  // fraction because the milliseconds are zero.
  EXPECT_STREQ(root.attribute("time").value(), "128448738000000000");
  SYSTEMTIME read{};
  ASSERT_EQ(xml_.GetTime(root, u"time", &read), S_OK);
  EXPECT_EQ(read, written);

  // Refused: a sign, letters, an exponent, 20 digits (beyond 64 bits) and the empty string.
  for (const char16_t* bad : {u"-1", u"abc", u"1e10", u"99999999999999999999", u""}) {
    ASSERT_EQ(xml_.SetValue(root, u"time", bad), S_OK);
    SYSTEMTIME untouched = written;
    EXPECT_EQ(xml_.GetTime(root, u"time", &untouched), DISP_E_TYPEMISMATCH) << Utf8FromUtf16(bad);
    EXPECT_EQ(untouched, written);
  }
  // Month 13 cannot become ticks, so FormatXmlTime yields nothing and SetTime returns
  // E_INVALIDARG.
  EXPECT_EQ(xml_.SetTime(root, u"time", SYSTEMTIME{2008, 13, 0, 1, 0, 0, 0, 0}), E_INVALIDARG);
}

TEST_F(XmlHelperTest, RejectsWhatCannotBeWritten) {
  XmlElement root = Root();
  XmlElement out;
  // IsXmlName refuses the empty name, a space, a leading digit, and the quote and equals sign in
  // an attribute name.
  EXPECT_EQ(xml_.AppendElement({}, u"", std::nullopt, &out), E_INVALIDARG);
  EXPECT_EQ(xml_.AppendElement(root, u"two words", std::nullopt, &out), E_INVALIDARG);
  EXPECT_EQ(xml_.AppendElement(root, u"1st", std::nullopt, &out), E_INVALIDARG);
  EXPECT_EQ(xml_.SetValue(root, u"a=\"b", u"x"), E_INVALIDARG);
  // A null handle is not an element, so SetUtf8 returns E_FAIL before it looks at the name.
  EXPECT_EQ(xml_.SetValue(XmlElement(), u"a", 1), E_FAIL);
  EXPECT_EQ(xml_.Save(), u"<ROOT/>");
}

TEST_F(XmlHelperTest, FailedLoadLeavesAnEmptyUsableDocument) {
  // The NUL case is built with its length, 14, so the string keeps the NUL and the text after it.
  const std::u16string broken[] = {
      u"",  u"plain text", u"<ROOT", u"<ROOT a=\"1></ROOT>", u"<A><B></A>",
      u"<ROOT a=\"1\" a=>", u"<ROOT>&bogus;</ROOT", std::u16string(u"<ROOT>\0</ROOT>", 14),
  };
  for (const std::u16string& text : broken) {
    // A good document first, so the checks below show that ParseBuffer's Reset also drops earlier
    // content.
    ASSERT_EQ(xml_.Load(u"<OLD/>"), S_OK);
    EXPECT_EQ(xml_.Load(text), E_FAIL) << Utf8FromUtf16(text);
    EXPECT_EQ(xml_.Save(), u"");
    XmlElement root = Root(u"NEW");
    EXPECT_EQ(xml_.SetValue(root, u"ok", 1), S_OK);
    EXPECT_EQ(xml_.Save(), u"<NEW ok=\"1\"/>");
    xml_.Reset();
  }
}

TEST_F(XmlHelperTest, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 100000;
  std::u16string deep;
  for (int i = 0; i < kDepth; ++i) deep += u"<A>";
  EXPECT_EQ(xml_.Load(deep), E_FAIL);  // unclosed
  for (int i = 0; i < kDepth; ++i) deep += u"</A>";
  ASSERT_EQ(xml_.Load(deep), S_OK);
  const std::u16string saved = xml_.Save();
  // deep is 700000 units (3 per <A>, 4 per </A>). The innermost <A></A> (7 units) saves as <A/>
  // (4), and the 299997 units before it are the outer opening tags.
  const std::size_t innermost = 3 * (kDepth - 1);
  EXPECT_EQ(saved.size(), deep.size() - 3);  // the innermost element is written <A/>
  EXPECT_EQ(saved.substr(innermost, 4), u"<A/>");
  EXPECT_EQ(saved.substr(0, innermost), deep.substr(0, innermost));
}

TEST_F(XmlHelperTest, HugeAttributeValueRoundTrips) {
  // 8 << 20 = 8388608 copies of Ж, two UTF-8 bytes each, so 16 MiB of attribute text goes through
  // SaveUtf8 and LoadUtf8.
  const std::u16string huge(8 << 20, u'Ж');
  XmlElement root = Root();
  ASSERT_EQ(xml_.SetValue(root, u"text", huge), S_OK);
  CXMLHelper reader;
  ASSERT_EQ(reader.LoadUtf8(xml_.SaveUtf8()), S_OK);
  ASSERT_EQ(reader.FindElement({}, u"ROOT", std::nullopt, &root), S_OK);
  std::u16string back;
  ASSERT_EQ(reader.GetText(root, u"text", &back), S_OK);
  // EXPECT_TRUE on ==, so a failure does not print two multi-megabyte strings.
  EXPECT_TRUE(back == huge);
}

}  // namespace
