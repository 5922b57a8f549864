/*
 * Formats fault report lines into a fixed-size FaultText with no heap use. The Append* functions
 * fill a caller's buffer and are usable from a signal handler. FaultAddressLine and FaultStackLine
 * wrap them for ordinary code and convert the text to UTF-16. CaptureStack copies backtrace()
 * return addresses, minus its own frame, into a caller's span.
 */
#include "session/client/fault_report.h"

#include <execinfo.h>

#include <algorithm>

#include "platform/utf.h"

namespace {

// Digits of an address in the stack line ("0x%08X"), and in the address line (a whole pointer).
constexpr int kStackAddressDigits = 8;
// Two hex digits per byte of a pointer: 16 on a 64-bit target.
constexpr int kFaultAddressDigits = 2 * sizeof(std::uintptr_t);

}  // namespace

void FaultText::Append(std::string_view text) {
  // size_ never exceeds kCapacity, so the subtraction cannot wrap. Text past the capacity is
  // dropped silently.
  const std::size_t taken = std::min(text.size(), kCapacity - size_);
  std::copy_n(text.data(), taken, data_.data() + size_);
  size_ += taken;
}

void FaultText::AppendHex(std::uintptr_t value, int min_digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  char reversed[2 * sizeof(std::uintptr_t)];
  int count = 0;
  // The do-while writes at least one digit, so 0 prints as "0". min_digits pads with zeros: 0x1A
  // with 8 gives "0000001A".
  do {
    reversed[count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0 || count < min_digits);
  while (count > 0) Append(std::string_view(&reversed[--count], 1));
}

void AppendFaultAddressLine(FaultText& out, std::uintptr_t address) {
  out.Append("ПЕРЕХВАЧЕНА ОШИБКА ПО АДРЕСУ 0x");
  out.AppendHex(address, kFaultAddressDigits);
}

void AppendFaultStackLine(FaultText& out, std::uintptr_t address, std::span<const std::uintptr_t> frames) {
  out.Append("СТЕК: ");
  // Index 0 prints the faulting address, and index i prints frames[i - 1]. With 20 frames this
  // prints the address plus 16 frames, then "...".
  for (std::size_t i = 0; i <= frames.size() && i <= kFaultStackDepth; ++i) {
    out.Append("0x");
    out.AppendHex(i == 0 ? address : frames[i - 1], kStackAddressDigits);
    out.Append(" ");
  }
  if (frames.size() > kFaultStackDepth) out.Append("...");
}

std::u16string FaultAddressLine(std::uintptr_t address) {
  FaultText text;
  AppendFaultAddressLine(text, address);
  return Utf16FromUtf8(text.View());
}

std::u16string FaultStackLine(std::uintptr_t address, std::span<const std::uintptr_t> frames) {
  FaultText text;
  AppendFaultStackLine(text, address, frames);
  return Utf16FromUtf8(text.View());
}

std::size_t CaptureStack(std::span<std::uintptr_t> out) {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  std::size_t taken = 0;
  // Starts at 1 so that CaptureStack's own frame is skipped. Copying stops when either the walk or
  // `out` runs out.
  for (int i = 1; i < count && taken < out.size(); ++i) {  // frame 0 is this function
    out[taken++] = reinterpret_cast<std::uintptr_t>(frames[i]);
  }
  return taken;
}
