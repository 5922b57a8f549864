// Numbers written into diagnostic lines, as the thread machinery's printf-style texts show them.
#pragma once

#include <cstdio>
#include <string>

/// `value` in decimal, as "%i" writes it.
inline std::u16string DecimalText(long long value) {
  char digits[32];
  const int length = std::snprintf(digits, sizeof digits, "%lld", value);
  return std::u16string(digits, digits + length);
}

/// `value` in upper-case hexadecimal, zero-padded to `width` digits ("%X", "%08X").
inline std::u16string HexText(unsigned long value, int width = 0) {
  char digits[32];
  const int length = std::snprintf(digits, sizeof digits, "%0*lX", width, value);
  return std::u16string(digits, digits + length);
}
