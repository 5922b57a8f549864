// The two log lines that describe a fault caught on a worker thread, written by code that
// may run inside a signal handler: fixed buffers, no allocation, no locale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// Return addresses shown after the faulting address.
inline constexpr std::size_t kFaultStackDepth = 16;

/// A byte text of fixed capacity that a signal handler may fill; what does not fit is cut.
class FaultText {
 public:
  static constexpr std::size_t kCapacity = 512;

  /// Appends `text` (UTF-8), as much as fits.
  void Append(std::string_view text);
  /// Appends `value` in upper-case hexadecimal with at least `min_digits` digits.
  void AppendHex(std::uintptr_t value, int min_digits);
  /// The text so far.
  std::string_view View() const { return {data_.data(), size_}; }

 private:
  std::array<char, kCapacity> data_{};
  std::size_t size_ = 0;
};

/// Appends "ПЕРЕХВАЧЕНА ОШИБКА ПО АДРЕСУ 0x<address>" to `out`.
void AppendFaultAddressLine(FaultText& out, std::uintptr_t address);

/// Appends "СТЕК: " with the faulting address and up to 16 return addresses of `frames`
/// (the chain above the fault), each "0x%08X ", then "..." when the chain goes on.
void AppendFaultStackLine(FaultText& out, std::uintptr_t address, std::span<const std::uintptr_t> frames);

/// The address line as UTF-16, for the log.
std::u16string FaultAddressLine(std::uintptr_t address);

/// The stack line as UTF-16, for the log.
std::u16string FaultStackLine(std::uintptr_t address, std::span<const std::uintptr_t> frames);

/// Writes the return addresses of the calling code's stack into `out`, innermost first,
/// starting with the caller of this function. Returns how many were written.
std::size_t CaptureStack(std::span<std::uintptr_t> out);
