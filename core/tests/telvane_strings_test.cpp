// The shipped message table must hold a Russian and an English text for every code the
// system returns and for every Windows error number the platform produces.
#include <errno.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/result_codes.h"
#include "platform/result_text.h"
#include "platform/utf.h"
#include "platform/win_error.h"

namespace {

// One search setting shared by every lookup, pointed at TELVANE_OUTPUT_DIR, so all three tests
// read the same table.
const MessageTableSearch kShippedTable{{}, {TELVANE_OUTPUT_DIR}, false};

// A text counts as Russian if any code unit lies in the Cyrillic block U+0400 to U+04FF. For
// example, "Ошибка" passes and "Error" fails.
bool HasCyrillic(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c >= u'\u0400' && c <= u'\u04FF'; });
}

// Russian must come back with Cyrillic and English without it. An English text returned for a
// Russian request, or the reverse, fails even when the lookup itself returns S_OK.
void ExpectBothLanguages(HRESULT code) {
  ScopedThreadLocale english(LANG_ENGLISH_US);  // no fall-back from Russian to English
  std::u16string russian, english_text;
  EXPECT_EQ(LookupResultText(code, LANG_RUSSIAN, &russian, kShippedTable), S_OK)
      << "no Russian text for " << Utf8FromUtf16(russian);
  EXPECT_TRUE(HasCyrillic(russian)) << Utf8FromUtf16(russian);
  EXPECT_EQ(LookupResultText(code, LANG_ENGLISH_US, &english_text, kShippedTable), S_OK)
      << "no English text for " << Utf8FromUtf16(english_text);
  EXPECT_FALSE(HasCyrillic(english_text)) << Utf8FromUtf16(english_text);
}

TEST(TelvaneStrings, EverySystemAndPlatformCodeHasBothTexts) {
  const HRESULT codes[] = {
      SMS_E_UNEXPECTED,    SMS_E_ERROR_CAPTION,   SMS_E_LAST_ERROR,   SMS_E_CONFIG_MISSING,
      SMS_E_PORT_ACCESS,   SMS_E_DEVICE_INIT,     SMS_E_DEVICE_LOGIN, SMS_E_NO_PORT,
      SMS_E_BAD_CONFIG,    SMS_E_NO_ANSWER,       SMS_E_NOT_CONNECTED, SMS_E_SEND_DEFAULT,
      SMS_E_RECEIVE_DEFAULT, SMS_E_FORMAT_SETUP,  SMS_E_TRANSFER_ERRORS, SMS_E_TRANSFER_END,
      SMS_E_TIMEOUT,       SMS_E_ACTION_TIMEOUT,  SMS_E_NO_MESSAGE,   SMS_E_NOT_SENT,
      SMS_E_NOT_DELETED,   SMS_E_XML,             SMS_E_EMPTY_LIST,   SMS_E_BAD_PHONE,
      SMS_S_UNDECODED,
      E_NOTIMPL,           E_NOINTERFACE,         E_POINTER,          E_FAIL,
      E_UNEXPECTED,        E_OUTOFMEMORY,         E_INVALIDARG,       DISP_E_TYPEMISMATCH,
      CLASS_E_NOAGGREGATION, CLASS_E_CLASSNOTAVAILABLE, REGDB_E_CLASSNOTREG,
      CO_E_DLLNOTFOUND,    CO_E_ERRORINDLL,       CO_E_CLASSSTRING,
  };
  for (HRESULT code : codes) {
    // Printed unsigned so a failing code reads as its bit pattern: E_FAIL shows as 2147500037
    // (0x80004005), not as a negative number.
    SCOPED_TRACE(static_cast<std::uint32_t>(code));
    ExpectBothLanguages(code);
  }
}

TEST(TelvaneStrings, EveryMappedWindowsErrorHasBothTexts) {
  // A set, because many errno values map to the same Windows error, and each should be checked
  // once.
  std::set<DWORD> numbers = {ERROR_GEN_FAILURE};
  // Every errno below 200 goes through the mapping, whether or not the platform defines it, so any
  // number the mapping yields for these needs texts too.
  for (int err = 1; err < 200; ++err) numbers.insert(WinErrorFromErrno(err));
  const int resolver_errors[] = {EAI_NONAME, EAI_NODATA,  EAI_ADDRFAMILY, EAI_AGAIN, EAI_FAIL,
                                 EAI_MEMORY, EAI_FAMILY,  EAI_SOCKTYPE,   EAI_SERVICE,
                                 EAI_BADFLAGS};
  for (int gai : resolver_errors) numbers.insert(WinErrorFromAddrInfo(gai));
  for (DWORD number : numbers) {
    SCOPED_TRACE(number);
    // Wrapped as the system returns it: ERROR_GEN_FAILURE (31) becomes 0x8007001F.
    ExpectBothLanguages(HRESULT_FROM_WIN32(number));
  }
}

// A device error has no table entry. The lookup answers S_FALSE and fills the text with the code
// in hex, whose low digits 01F4 are the 500 passed in.
TEST(TelvaneStrings, DeviceErrorsHaveNoTexts) {
  std::u16string text;
  EXPECT_EQ(LookupResultText(DeviceErrorCode(500), LANG_ENGLISH_US, &text, kShippedTable),
            S_FALSE);
  EXPECT_EQ(text, u"C70101F4");
}

}  // namespace
