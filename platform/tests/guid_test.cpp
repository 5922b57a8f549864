/*
 * Checks GUID text handling. FormatGuid writes the braced, upper-case form, and ParseGuid takes
 * either case of hex digits and gives back the same value. MakeGuid puts each group of the text
 * into its field, and ParseGuid returns an empty optional for malformed text.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>

namespace {

constexpr GUID kComponent = MakeGuid("{8D61D4D9-24C6-42EA-A0C8-07E7D2044BC7}");

TEST(Guid, FormatsUpperCaseBracedForm) {
  EXPECT_EQ(FormatGuid(kComponent), "{8D61D4D9-24C6-42EA-A0C8-07E7D2044BC7}");
  EXPECT_EQ(FormatGuid(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, ParsesEitherCaseToTheSameValue) {
  EXPECT_EQ(ParseGuid("{8d61d4d9-24c6-42ea-a0c8-07e7d2044bc7}"), kComponent);
  EXPECT_EQ(ParseGuid("{514CF48B-D6F9-49a7-9927-DAE781494F0E}"),
            MakeGuid("{514CF48B-D6F9-49A7-9927-DAE781494F0E}"));
}

TEST(Guid, FieldsLandInTheirPlaces) {
  const GUID g = MakeGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // The first three groups fill Data1 to Data3. The last two groups give the eight bytes of Data4
  // in order.
  EXPECT_EQ(g.Data1, 0x01234567u);
  EXPECT_EQ(g.Data2, 0x89ABu);
  EXPECT_EQ(g.Data3, 0xCDEFu);
  EXPECT_EQ(g.Data4[0], 0x01);
  EXPECT_EQ(g.Data4[7], 0xEF);
  // Formatting and then parsing gives back the same GUID.
  EXPECT_EQ(ParseGuid(FormatGuid(g)), g);
}

TEST(Guid, GarbageIsRejected) {
  // Rejected texts cover missing braces, trailing text, a non-hex digit, a wrong separator, a
  // misplaced dash, a space and a short group.
  for (const char* text : {"", "{", "}", "8D61D4D9-24C6-42EA-A0C8-07E7D2044BC7",
                           "{8D61D4D9-24C6-42EA-A0C8-07E7D2044BC7", "{8D61D4D9-24C6-42EA-A0C8-07E7D2044BC7}x",
                           "{8D61D4D9-24C6-42EA-A0C8-07E7D2044BCG}", "{8D61D4D9+24C6-42EA-A0C8-07E7D2044BC7}",
                           "{8D61D4D9-24C6-42EA-A0C807E7D2044BC7-}", "{ 8D61D4D9-24C6-42EA-A0C8-07E7D2044BC}",
                           "{-8D61D4D-24C6-42EA-A0C8-07E7D2044BC7}"}) {
    EXPECT_FALSE(ParseGuid(text).has_value()) << text;
  }
}

}  // namespace
