// Locale identifiers of the process and of each thread. Components take their language
// from the calling thread's locale; it starts at the system default, which follows the
// user's locale variables (Russian or English).
#pragma once

#include <cstdint>

using LCID = std::uint32_t;  // the same type as in platform/unknown.h

inline constexpr LCID LANG_ENGLISH_US = 1033;
inline constexpr LCID LANG_RUSSIAN = 1049;

/// The language of the user's locale: LC_ALL, LC_MESSAGES, then LANG (the first one set
/// and not empty decides); 1049 when it starts with "ru", 1033 otherwise.
LCID GetSystemDefaultLCID();

/// The calling thread's locale; GetSystemDefaultLCID() until SetThreadLocale changes it.
LCID GetThreadLocale();

/// Sets the calling thread's locale.
void SetThreadLocale(LCID locale);

/// Sets the calling thread's locale for one scope and restores the previous one after it.
class ScopedThreadLocale {
 public:
  explicit ScopedThreadLocale(LCID locale) : previous_(GetThreadLocale()) {
    SetThreadLocale(locale);
  }
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;
  ~ScopedThreadLocale() { SetThreadLocale(previous_); }

 private:
  LCID previous_;
};
