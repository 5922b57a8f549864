/*
 * Tests the BStr owner and the UTF conversions. A null string and an empty one stay distinct
 * though both have length zero, and lengths count embedded zeros. UTF-8 round-trips through
 * UTF-16, Put and Detach hand ownership over, and malformed input turns into U+FFFD.
 */
#include "platform/bstr.h"

#include <gtest/gtest.h>

#include "platform/utf.h"

namespace {

TEST(Bstr, NullAndEmptyStayDistinct) {
  BStr null_text;
  BStr empty(u"");
  EXPECT_TRUE(null_text.IsNull());
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(SysStringLen(null_text.Get()), 0u);
  EXPECT_EQ(SysStringLen(empty.Get()), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(Bstr, KeepsEmbeddedZerosAndTerminates) {
  const char16_t text[] = {u'a', 0, u'b'};
  BStr b;
  b.Reset(SysAllocStringLen(text, 3));
  ASSERT_EQ(SysStringLen(b.Get()), 3u);
  EXPECT_EQ(b.View(), std::u16string_view(text, 3));
  EXPECT_EQ(b.Get()[3], u'\0');
}

TEST(Bstr, Utf8RoundTripWithCyrillicAndAstral) {
  const std::string text = "Привет, <мир> & \xF0\x9F\x98\x80";
  BStr b = BStr::FromUtf8(text);
  EXPECT_EQ(b.Utf8(), text);
  // The count is 6 letters, then ", " 2, "<мир>" 5, " & " 3 and the emoji 2, which gives 18.
  EXPECT_EQ(b.View().size(), 18u);  // the emoji takes two code units
}

TEST(Bstr, OwnerFreesOnPutAndDetach) {
  BStr b(u"first");
  *b.Put() = SysAllocString(u"second");  // Put frees "first" (ASan reports a leak otherwise)
  EXPECT_EQ(b.View(), u"second");
  BSTR raw = b.Detach();
  EXPECT_TRUE(b.IsNull());
  SysFreeString(raw);
}

TEST(Utf, MalformedInputBecomesReplacementCharacter) {
  // Each byte of a bad sequence becomes its own U+FFFD, so a truncated, overlong or surrogate
  // encoding yields one per byte.
  EXPECT_EQ(Utf16FromUtf8("a\x80z"), u"a\uFFFDz");
  EXPECT_EQ(Utf16FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");       // truncated sequence
  EXPECT_EQ(Utf16FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");       // overlong slash
  EXPECT_EQ(Utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  const char16_t lone_high[] = {u'x', 0xD800, u'y'};
  EXPECT_EQ(Utf8FromUtf16(std::u16string_view(lone_high, 3)), "x\xEF\xBF\xBDy");
}

}  // namespace
