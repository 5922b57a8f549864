/*
 * Picks the default language from the locale variables and keeps each thread's locale in a
 * thread_local slot. That slot is initialised from the default on the thread's first get or set.
 */
#include "platform/thread_locale.h"

#include <stdlib.h>

#include <string_view>

namespace {

constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
constexpr std::string_view kRussianPrefix = "ru";

LCID& ThreadLocaleSlot() {
  thread_local LCID locale = GetSystemDefaultLCID();
  return locale;
}

}  // namespace

LCID GetSystemDefaultLCID() {
  for (const char* name : kLocaleVariables) {
    const char* value = getenv(name);
    // An empty value counts as unset, so the next variable decides.
    if (!value || !*value) continue;
    return std::string_view(value).starts_with(kRussianPrefix) ? LANG_RUSSIAN : LANG_ENGLISH_US;
  }
  return LANG_ENGLISH_US;
}

LCID GetThreadLocale() { return ThreadLocaleSlot(); }

void SetThreadLocale(LCID locale) { ThreadLocaleSlot() = locale; }
