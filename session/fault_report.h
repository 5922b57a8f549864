// The two log lines that describe a fault caught on a worker thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

/// Return addresses shown after the faulting address.
inline constexpr std::size_t kFaultStackDepth = 16;

/// "ПЕРЕХВАЧЕНА ОШИБКА ПО АДРЕСУ 0x<address>".
std::u16string FaultAddressLine(std::uintptr_t address);

/// "СТЕК: " with the faulting address and up to 16 return addresses of `frames` (the
/// chain above the fault), each "0x%08X ", then "..." when the chain goes on.
std::u16string FaultStackLine(std::uintptr_t address, std::span<const std::uintptr_t> frames);

/// Writes the return addresses of the calling code's stack into `out`, innermost first,
/// starting with the caller of this function. Returns how many were written.
std::size_t CaptureStack(std::span<std::uintptr_t> out);
