// The rule every destination number passes, in both of the forms callers hold it in.
#include "core/phone_number.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf.h"

namespace {

// Kept in UTF-8; the loop also passes each number converted to UTF-16.
struct NumberCase {
  const char* name;
  std::string phone;  // UTF-8
  bool valid;
};

// Spaces at either end are trimmed, but tab, CR, LF and other controls are not. What remains must
// be ASCII digits after at most one leading plus, 16 characters at most with the plus counted. So
// "+" with 15 nines passes, "+" with 16 fails, and so do 17 bare digits.
TEST(PhoneNumber, OnlyAnOptionalPlusAndDigitsThatAnAddressCarriesWholePass) {
  const NumberCase cases[] = {
      {"international", "+79161234567", true},
      {"national", "79161234567", true},
      {"spaces around", " +7916 ", true},
      {"one digit", "7", true},
      {"plus and fifteen digits", "+" + std::string(15, '9'), true},
      {"sixteen digits", std::string(16, '9'), true},
      {"sixteen digits in spaces", "  " + std::string(16, '9') + "  ", true},
      {"plus and sixteen digits", "+" + std::string(16, '9'), false},
      {"seventeen digits", std::string(17, '9'), false},
      {"twenty-one digits", std::string(21, '9'), false},
      {"empty", "", false},
      {"blank", "   ", false},
      {"plus alone", "+", false},
      {"second plus", "++7916", false},
      {"plus inside", "79+16", false},
      {"space inside", "+7916 1234567", false},
      {"letters", "+7916abc", false},
      {"ESC", "+7916\x1b" "AT+CMGD=1,4", false},
      {"Ctrl-Z", "+7916\x1a", false},
      {"CR", "+7916\r", false},
      {"LF", "+7916\n", false},
      {"tab around", "\t+7916", false},
      {"NUL inside", std::string("+79\0" "16", 6), false},
      {"full-width digits", "+７９１６", false},
      {"Arabic-Indic digits", "+٧٩١٦", false},
  };
  // Both overloads must give the same verdict for each case.
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPhoneNumber(std::string_view(c.phone)), c.valid);
    EXPECT_EQ(IsPhoneNumber(std::u16string_view(Utf16FromUtf8(c.phone))), c.valid);
  }
}

}  // namespace
