/*
 * Lays out the 146-byte start block field by field with little-endian writers and readers, and
 * builds or checks the CMD_START payload, which appends the block's scrambled letters. Texts pass
 * through the ANSI code page into zero-filled fixed fields. StampStartBlock patches two fields of
 * an already encoded block at fixed offsets. ReadStartPayload recomputes the letters with the same
 * constant to accept a payload.
 */
#include "session/start_block.h"

#include <algorithm>
#include <string_view>

#include "platform/codepage.h"
#include "session/le_bytes.h"
#include "session/start_scrambler.h"

namespace {

// Field widths of the texts, their NUL included, and the unused pair before StartTime.
constexpr std::size_t kNameField = 30;
constexpr std::size_t kTagField = 28;
constexpr std::size_t kGapBeforeTime = 2;
// Where the two fields known only once the service has answered lie.
constexpr std::size_t kConnectionNumberOffset = 2;
// The offsets follow the layout: the connection number sits after the 2 version bytes, and
// 2+4+30+30+4+30+28+2 = 130 for the time, whose 16 bytes end at 146.
constexpr std::size_t kStartTimeOffset = 130;

// Writes `text` in the ANSI page into the next `width` bytes, leaving room for a NUL.
void PutText(LeWriter& w, std::u16string_view text, std::size_t width) {
  const auto field = w.Rest().first(width);
  // Zero-filling first makes unwritten bytes NUL padding, and giving the conversion only width - 1
  // bytes keeps the last byte 0.
  std::ranges::fill(field, std::uint8_t{0});
  WideToMultiByte(CP_ACP, text, std::span<char>(reinterpret_cast<char*>(field.data()), width - 1));
  w.Skip(width);
}

std::u16string GetText(LeReader& r, std::size_t width) {
  const auto field = r.Take(width);
  const std::string_view bytes(reinterpret_cast<const char*>(field.data()), width);
  // With no NUL, find gives npos and substr keeps all width bytes.
  return MultiByteToWide(CP_ACP, bytes.substr(0, bytes.find('\0')));
}

void PutTime(LeWriter& w, const SYSTEMTIME& t) {
  // Eight 16-bit values make 16 bytes, in the same order GetTime reads them.
  for (std::uint16_t v : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                          t.wMilliseconds})
    w.U16(v);
}

SYSTEMTIME GetTime(LeReader& r) {
  SYSTEMTIME t;
  for (std::uint16_t* v : {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute,
                           &t.wSecond, &t.wMilliseconds})
    *v = r.U16();
  return t;
}

}  // namespace

std::array<std::uint8_t, kStartBlockSize> EncodeStartBlock(const StartBlock& block) {
  std::array<std::uint8_t, kStartBlockSize> bytes{};
  LeWriter w(bytes);
  w.U8(block.VersionMajor);
  w.U8(block.VersionMinor);
  w.U32(block.ConnectionNumber);
  PutText(w, block.ComputerName, kNameField);
  PutText(w, block.AppName, kNameField);
  w.U32(block.ClientNumber);
  PutText(w, block.ClientName, kNameField);
  PutText(w, block.ClientTag, kTagField);
  // The gap bytes stay 0 from the array's initialisation.
  w.Skip(kGapBeforeTime);
  PutTime(w, block.StartTime);
  return bytes;
}

StartBlock DecodeStartBlock(std::span<const std::uint8_t, kStartBlockSize> bytes) {
  LeReader r(bytes);
  StartBlock block;
  block.VersionMajor = r.U8();
  block.VersionMinor = r.U8();
  block.ConnectionNumber = r.U32();
  block.ComputerName = GetText(r, kNameField);
  block.AppName = GetText(r, kNameField);
  block.ClientNumber = r.U32();
  block.ClientName = GetText(r, kNameField);
  block.ClientTag = GetText(r, kTagField);
  r.Take(kGapBeforeTime);
  block.StartTime = GetTime(r);
  return block;
}

void StampStartBlock(std::span<std::uint8_t, kStartBlockSize> bytes, std::uint32_t connection_number,
                     const SYSTEMTIME& start_time) {
  // Writers on subspans at these offsets touch only the 4 number bytes and the 16 time bytes.
  LeWriter number(std::span<std::uint8_t>(bytes).subspan(kConnectionNumberOffset));
  number.U32(connection_number);
  LeWriter time(std::span<std::uint8_t>(bytes).subspan(kStartTimeOffset));
  PutTime(time, start_time);
}

std::vector<std::uint8_t> BuildStartPayload(const StartBlock& block, std::uint8_t constant) {
  return BuildStartPayload(EncodeStartBlock(block), constant);
}

std::vector<std::uint8_t> BuildStartPayload(std::span<const std::uint8_t, kStartBlockSize> bytes,
                                            std::uint8_t constant) {
  const std::string letters = ScrambleStartBlock(bytes, constant);
  // 146 block bytes plus 2 + 2 * 146 = 294 letters make 440.
  std::vector<std::uint8_t> payload(bytes.size() + letters.size());
  std::copy(bytes.begin(), bytes.end(), payload.begin());
  std::copy(letters.begin(), letters.end(), payload.begin() + static_cast<std::ptrdiff_t>(bytes.size()));
  return payload;
}

HRESULT ReadStartPayload(std::span<const std::uint8_t> payload, std::uint8_t constant,
                         StartBlock& block) {
  if (payload.size() != kStartPayloadSize) return E_INVALIDARG;
  const auto bytes = payload.first<kStartBlockSize>();
  const std::string expected = ScrambleStartBlock(bytes, constant);
  // Letters are compared as unsigned bytes, since char may be signed.
  if (!std::ranges::equal(payload.subspan(kStartBlockSize), expected,
                          [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
    return E_INVALIDARG;
  // Decoded only after both checks, so block is untouched on failure.
  block = DecodeStartBlock(bytes);
  return S_OK;
}
