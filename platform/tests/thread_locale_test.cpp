/*
 * Checks how the default language is picked from the locale variables and how each thread keeps
 * its own locale.
 */
#include "platform/thread_locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "testsupport/scoped_env.h"

namespace {

struct LocaleCase {
  std::optional<std::string> lc_all, lc_messages, lang;
  LCID expected;
};

// For each case, the first variable that is set and non-empty decides. Any value not starting with
// "ru" falls back to English, as does having none set.
TEST(ThreadLocale, SystemDefaultFollowsTheFirstLocaleVariableSet) {
  const LocaleCase cases[] = {
      {"ru_RU.UTF-8", "en_US.UTF-8", "en_US.UTF-8", LANG_RUSSIAN},
      {std::nullopt, "en_US.UTF-8", "ru_RU.UTF-8", LANG_ENGLISH_US},
      {"", std::nullopt, "ru_RU.KOI8-R", LANG_RUSSIAN},  // empty counts as unset
      {std::nullopt, std::nullopt, "de_DE.UTF-8", LANG_ENGLISH_US},
      {std::nullopt, std::nullopt, "C", LANG_ENGLISH_US},
      {std::nullopt, std::nullopt, std::nullopt, LANG_ENGLISH_US},
  };
  for (const LocaleCase& c : cases) {
    ScopedEnv all("LC_ALL", c.lc_all);
    ScopedEnv messages("LC_MESSAGES", c.lc_messages);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(GetSystemDefaultLCID(), c.expected) << c.lang.value_or("(unset)");
  }
}

// The other thread's slot starts from the system default on its first read, so it sees Russian
// from LANG. This thread keeps the English set here.
TEST(ThreadLocale, EachThreadStartsAtTheDefaultAndKeepsItsOwn) {
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", std::nullopt);
  ScopedEnv lang("LANG", "ru_RU.UTF-8");
  ScopedThreadLocale english(LANG_ENGLISH_US);
  LCID seen_by_other = 0;
  std::thread([&seen_by_other] { seen_by_other = GetThreadLocale(); }).join();
  EXPECT_EQ(seen_by_other, LANG_RUSSIAN);
  EXPECT_EQ(GetThreadLocale(), LANG_ENGLISH_US);
}

// The guard saves the Russian locale on construction and puts it back on leaving the block.
TEST(ThreadLocale, ScopedLocaleRestoresThePreviousOne) {
  SetThreadLocale(LANG_RUSSIAN);
  {
    ScopedThreadLocale english(LANG_ENGLISH_US);
    EXPECT_EQ(GetThreadLocale(), LANG_ENGLISH_US);
  }
  EXPECT_EQ(GetThreadLocale(), LANG_RUSSIAN);
}

}  // namespace
