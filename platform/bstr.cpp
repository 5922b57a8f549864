/*
 * Allocates each BSTR as one malloc block: a 32-bit byte count, then the code units, then a zero
 * unit, with the returned pointer just past the count. PrefixOf steps back to the block start,
 * which SysFreeString frees and SysStringLen reads; SysAllocString, BstrFromView and BstrFromUtf8
 * all allocate through SysAllocStringLen.
 */
#include "platform/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/utf.h"

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t* PrefixOf(BSTR text) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

}  // namespace

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
  // The cap, (4294967295 - 4) / 2 - 1 = 2147483644 code units, keeps the byte count within the
  // 32-bit prefix; a longer request gives null, as a failed malloc does.
  if (length > (std::numeric_limits<std::uint32_t>::max() - kPrefix) / 2 - 1) return nullptr;
  const std::size_t bytes = std::size_t{length} * sizeof(char16_t);
  auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
  if (!block) return nullptr;
  const auto byte_length = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &byte_length, kPrefix);
  auto* result = reinterpret_cast<BSTR>(block + kPrefix);
  if (text)
    std::memcpy(result, text, bytes);
  else
    std::memset(result, 0, bytes);
  result[length] = u'\0';
  return result;
}

BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  // Counts only up to the first zero unit, so a text with embedded zeros has to go through
  // SysAllocStringLen.
  return SysAllocStringLen(text, static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR text) {
  if (text) std::free(PrefixOf(text));
}

std::uint32_t SysStringLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, PrefixOf(text), kPrefix);
  return bytes / 2;
}

BSTR BstrFromView(std::u16string_view text) {
  return SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

BSTR BstrFromUtf8(std::string_view text) { return BstrFromView(Utf16FromUtf8(text)); }

std::string Utf8FromBstr(BSTR text) { return Utf8FromUtf16(BstrView(text)); }
