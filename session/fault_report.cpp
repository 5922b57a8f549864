/*
 * Formats the two log lines for a caught fault: the faulting address, then the address followed by
 * up to 16 return addresses. Frames are captured with backtrace. The capture skips its own frame,
 * and callers split the captured list into the address and the chain above it.
 */
#include "session/fault_report.h"

#include <execinfo.h>

#include <cstdio>

namespace {

/// `value` printed by the one-number printf `format`, as UTF-16.
std::u16string Hex(const char* format, std::uintptr_t value) {
  char buffer[32];
  // The value is widened to unsigned long long to match the %llX conversions that callers pass.
  const int length = std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long long>(value));
  return std::u16string(buffer, buffer + length);
}

}  // namespace

std::u16string FaultAddressLine(std::uintptr_t address) {
  return u"ПЕРЕХВАЧЕНА ОШИБКА ПО АДРЕСУ 0x" + Hex("%016llX", address);
}

std::u16string FaultStackLine(std::uintptr_t address, std::span<const std::uintptr_t> frames) {
  std::u16string line = u"СТЕК: " + Hex("0x%08llX ", address);
  // For example, a 20-entry chain prints 16 addresses followed by "...".
  for (std::size_t i = 0; i < frames.size() && i < kFaultStackDepth; ++i) {
    line += Hex("0x%08llX ", frames[i]);
  }
  if (frames.size() > kFaultStackDepth) line += u"...";
  return line;
}

std::size_t CaptureStack(std::span<std::uintptr_t> out) {
  void* frames[64];
  // At most 64 frames are captured, and of those, only as many as fit in `out` are kept.
  const int count = ::backtrace(frames, 64);
  std::size_t taken = 0;
  for (int i = 1; i < count && taken < out.size(); ++i) {  // frame 0 is this function
    out[taken++] = reinterpret_cast<std::uintptr_t>(frames[i]);
  }
  return taken;
}
