// The gateway's own codes must read as their texts in both languages of the shipped table.
#include "gateway/common/gateway_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/result_text.h"
#include "platform/utf.h"

namespace {

const MessageTableSearch kShippedTable{{}, {TELVANE_OUTPUT_DIR}, false};

// Looks up the text of `code` in `lang` and returns it as UTF-8, the encoding of the expected
// literals below. A failed lookup is reported with the code in hex.
std::string Text(HRESULT code, LCID lang) {
  ScopedThreadLocale english(LANG_ENGLISH_US);  // a missing Russian text must not fall back
  std::u16string text;
  EXPECT_EQ(LookupResultText(code, lang, &text, kShippedTable), S_OK) << std::hex << code;
  return Utf8FromUtf16(text);
}

TEST(GatewayCodes, HaveTheirTextsInBothLanguages) {
  struct Case {
    HRESULT code;
    const char* english;
    const char* russian;
  };
  const Case cases[] = {
      {GATEWAY_E_QUEUE_TIMEOUT, "The message waited in the queue longer than the send time-out.",
       "Сообщение ожидало в очереди дольше допустимого времени отправки."},
      {GATEWAY_E_NOT_DELIVERED, "The network reported that the message was not delivered.",
       "Сеть сообщила, что сообщение не доставлено."},
      {GATEWAY_E_BAD_PHONE, "The message was not queued: the destination is not a phone number.",
       "Сообщение не поставлено в очередь: номер получателя не является номером телефона."},
  };
  // Each code is checked in both languages, so a text missing from either half of the table shows
  // as its own failure.
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.code, LANG_ENGLISH_US), c.english);
    EXPECT_EQ(Text(c.code, LANG_RUSSIAN), c.russian);
  }
}

}  // namespace
