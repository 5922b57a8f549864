/*
 * Tests code-page conversion between UTF-16 and bytes. It covers round trips, one '?' per
 * character or byte a page cannot carry, and the bounded and buffer-reusing forms. It checks that
 * the table-driven single-byte pages agree with iconv for every byte and code unit. It also covers
 * how the ANSI page is chosen, its OEM partner, and terminal conversion following LC_CTYPE.
 */
#include "platform/codepage.h"

#include <clocale>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/charset_converter.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr std::u16string_view kCyrillic = u"Ёлка, Жук; ёж";

struct Encoding {
  unsigned codepage;
  std::string_view bytes;  // kCyrillic in that page
};

TEST(CodePage, CyrillicRoundTripsThroughAnsiAndOemPages) {
  const Encoding cases[] = {
      {1251, "\xA8\xEB\xEA\xE0, \xC6\xF3\xEA; \xB8\xE6"},
      {866, "\xF0\xAB\xAA\xA0, \x86\xE3\xAA; \xF1\xA6"},
      {CP_UTF8, "Ёлка, Жук; ёж"},
  };
  for (const Encoding& c : cases) {
    SCOPED_TRACE(c.codepage);
    EXPECT_EQ(WideToMultiByte(c.codepage, kCyrillic), c.bytes);
    EXPECT_EQ(MultiByteToWide(c.codepage, c.bytes), kCyrillic);
  }
}

TEST(CodePage, WhatThePageCannotHoldBecomesOneQuestionMarkPerCharacter) {
  const char16_t lone_high[] = {u'x', 0xD800, u'y'};
  const char16_t trailing_high[] = {u'x', 0xD83D};
  EXPECT_EQ(WideToMultiByte(1251, u"café"), "caf?");
  EXPECT_EQ(WideToMultiByte(1251, u"a\U0001F600b"), "a?b");  // a surrogate pair is one character
  EXPECT_EQ(WideToMultiByte(866, u"€ и 中"), "? \xA8 ?");
  // A lone high surrogate, in the middle or at the end, still counts as one character and gives
  // one '?'.
  EXPECT_EQ(WideToMultiByte(1251, std::u16string_view(lone_high, 3)), "x?y");
  EXPECT_EQ(WideToMultiByte(1251, std::u16string_view(trailing_high, 2)), "x?");
}

// Each byte the page cannot decode becomes its own '?', so two bad UTF-8 bytes give two, and a
// lead byte cut off at the end gives one.
TEST(CodePage, BytesThePageDoesNotDefineBecomeQuestionMarks) {
  EXPECT_EQ(MultiByteToWide(1251, "a\x98z"), u"a?z");             // the one hole of 1251
  EXPECT_EQ(MultiByteToWide(CP_UTF8, "a\xFF\xFEz"), u"a??z");      // not UTF-8 at all
  EXPECT_EQ(MultiByteToWide(CP_UTF8, "a\xD0"), u"a?");             // cut off at the end
  EXPECT_EQ(MultiByteToWide(CP_UTF8, "\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(CodePage, LongTextsGrowTheOutputBuffer) {
  const std::u16string euros(5000, u'€');  // three UTF-8 bytes for every two input bytes
  // 5000 euros take 15000 UTF-8 bytes from 10000 bytes of input, so an output buffer sized from
  // the input alone has to grow.
  EXPECT_EQ(WideToMultiByte(CP_UTF8, euros), Utf8FromUtf16(euros));
  const std::string undefined(3000, '\x98');
  EXPECT_EQ(MultiByteToWide(1251, undefined), std::u16string(3000, u'?'));
}

TEST(CodePage, UnknownPageKeepsAsciiOnly) {
  EXPECT_EQ(WideToMultiByte(4242, u"abc Ж"), "abc ?");
  EXPECT_EQ(MultiByteToWide(4242, "abc \xC6"), u"abc ?");
}

TEST(CodePage, ThreadsConvertIndependently) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Even threads use page 1251 and odd ones 866, so both pages convert at once; each thread
    // writes only its own counter.
    threads.emplace_back([t, &failures] {
      const unsigned page = t % 2 == 0 ? 1251u : 866u;
      for (int i = 0; i < 500; ++i)
        if (MultiByteToWide(page, WideToMultiByte(page, kCyrillic)) != kCyrillic) ++failures[t];
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Single-byte pages convert through tables; they must say exactly what iconv says.
TEST(SingleBytePages, AgreeWithIconvForEveryByteAndCodeUnit) {
  const std::pair<unsigned, std::string> pages[] = {{1251, "CP1251"}, {866, "CP866"}};
  for (const auto& [page, charset] : pages) {
    SCOPED_TRACE(page);
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      all_bytes += byte;
      // Each byte is checked alone, then all 256 in sequence, matching the two checks the page
      // builder makes.
      EXPECT_EQ(MultiByteToWide(page, byte), DecodeCharset(charset, byte)) << b;
    }
    EXPECT_EQ(MultiByteToWide(page, all_bytes), DecodeCharset(charset, all_bytes));
    std::u16string all_units;
    // All 65,536 code units are checked, lone surrogates included; ASSERT stops at the first
    // disagreement instead of reporting thousands.
    for (unsigned u = 0; u < 0x10000; ++u) {
      const std::u16string unit(1, static_cast<char16_t>(u));
      all_units += unit;
      ASSERT_EQ(WideToMultiByte(page, unit), EncodeCharset(charset, unit)) << u;
    }
    EXPECT_EQ(WideToMultiByte(page, all_units), EncodeCharset(charset, all_units));
  }
}

TEST(SingleBytePages, SurrogatesAsIconvSeesThem) {
  const std::u16string texts[] = {
      u"a\U0001F600b", {u'x', 0xD800, u'y'}, {u'x', 0xD83D}, {0xDC00, 0xD800},
      {0xD800, 0xD800, 0xDC00}, {0xDC00}, {0xD800, 0xDBFF, u'z'},
  };
  // The texts mix a valid pair, lone, reversed and doubled high surrogates, so the table path must
  // pair units exactly as iconv does.
  for (const std::u16string& text : texts)
    EXPECT_EQ(WideToMultiByte(1251, text), EncodeCharset("CP1251", text)) << text.size();
}

TEST(SingleBytePages, BoundedAndReusingForms) {
  char out[4];
  // The bounded form stops once the 4-byte buffer is full and returns the count written.
  EXPECT_EQ(WideToMultiByte(1251, u"Жук и жаба", std::span(out)), 4u);
  EXPECT_EQ(std::string_view(out, 4), "\xC6\xF3\xEA ");
  EXPECT_EQ(WideToMultiByte(1251, u"a\U0001F600b", std::span(out)), 3u);
  EXPECT_EQ(std::string_view(out, 3), "a?b");
  EXPECT_EQ(WideToMultiByte(CP_UTF8, u"Жук", std::span(out)), 4u);  // iconv path, cut bytes
  EXPECT_EQ(std::string_view(out, 4), "\xD0\x96\xD1\x83");
  EXPECT_EQ(WideToMultiByte(1251, u"", std::span(out)), 0u);

  // The reusing form replaces longer previous content, on both the table path and the iconv path,
  // and empty input leaves the string empty.
  std::u16string reused = u"previous content that is long";
  MultiByteToWide(1251, "\xC6\xF3\xEA", reused);
  EXPECT_EQ(reused, u"Жук");
  MultiByteToWide(CP_UTF8, "Жук", reused);
  EXPECT_EQ(reused, u"Жук");
  MultiByteToWide(866, "", reused);
  EXPECT_EQ(reused, u"");
}

class AnsiPageTest : public ::testing::Test {
 protected:
  ~AnsiPageTest() override { SetACPForTesting(0); }

  TempDir dir_;
  // registry_ is declared after dir_, so the directory exists before the registry is built on its
  // path.
  ScopedTestRegistry registry_{dir_.path().string()};
};

struct AcpCase {
  std::optional<std::string> env;
  std::optional<std::uint32_t> registry;
  unsigned expected;
};

// A usable environment value wins. Otherwise a set, nonzero registry value is used, and otherwise
// 1251. An environment value that is not a number falls through, so "12x" with 1250 gives 1250.
TEST_F(AnsiPageTest, ConfiguredPageComesFromEnvironmentThenRegistryThenDefault) {
  const AcpCase cases[] = {
      {std::nullopt, std::nullopt, 1251},
      {"1252", std::nullopt, 1252},
      {"1252", 1250, 1252},
      {std::nullopt, 1250, 1250},
      {"12x", 1250, 1250},          // not a number
      {"4242", std::nullopt, 1251},  // a page iconv cannot convert
      {"1", std::nullopt, 1251},     // CP_OEMCP is no page of its own
      {std::nullopt, 0, 1251},
  };
  for (const AcpCase& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv env("TELVANE_ACP", c.env);
    // The value is deleted first so a registry setting from the previous case cannot carry into
    // this one.
    registry::DeleteValue(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3", "AnsiCodePage");
    if (c.registry) {
      ASSERT_EQ(registry::SetDword(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3",
                                   "AnsiCodePage", *c.registry),
                ERROR_SUCCESS);
    }
    EXPECT_EQ(ConfiguredACP(), c.expected);
  }
}

TEST_F(AnsiPageTest, OemPageIsTheDosPartnerOfTheAnsiPage) {
  const std::pair<unsigned, unsigned> partners[] = {
      {1251, 866}, {1252, 850}, {1250, 852}, {1253, 737},
      {1254, 857}, {1257, 775}, {20866, 437},
  };
  for (const auto& [ansi, oem] : partners) {
    SetACPForTesting(ansi);
    EXPECT_EQ(GetACP(), ansi);
    EXPECT_EQ(GetOEMCP(), oem) << ansi;
  }
}

TEST_F(AnsiPageTest, CurrentPagesAreResolvedOnEveryConversion) {
  SetACPForTesting(1252);
  // CP_ACP and CP_OEMCP are resolved at each call, so changing the page between calls changes the
  // bytes produced.
  EXPECT_EQ(WideToMultiByte(CP_ACP, u"é"), "\xE9");
  EXPECT_EQ(WideToMultiByte(CP_OEMCP, u"é"), "\x82");
  SetACPForTesting(1251);
  EXPECT_EQ(WideToMultiByte(CP_ACP, u"Ж"), "\xC6");
  EXPECT_EQ(MultiByteToWide(CP_OEMCP, "\x86"), u"Ж");
}

TEST(TerminalCharset, FollowsTheLocaleCodeset) {
  // The current locale name is copied, since the string setlocale returns may be overwritten by
  // the next call; it is restored at the end.
  const std::string previous = setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(TerminalFromWide(u"Жук"), "Жук");
  EXPECT_EQ(WideFromTerminal("Жук"), u"Жук");
  setlocale(LC_CTYPE, "C");
  // In the C locale the Cyrillic letters cannot be represented, so each becomes '?' while the
  // period survives.
  EXPECT_EQ(TerminalFromWide(u"Жук."), "???.");
  setlocale(LC_CTYPE, previous.c_str());
}

}  // namespace
