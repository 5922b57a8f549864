#include "platform/single_byte_page.h"

#include "platform/charset_converter.h"

namespace {

constexpr char16_t kFirstSurrogate = 0xD800;
constexpr char16_t kFirstLowSurrogate = 0xDC00;
constexpr char16_t kLastSurrogate = 0xDFFF;
constexpr char kReplacement = '?';

bool IsSurrogate(char16_t unit) { return unit >= kFirstSurrogate && unit <= kLastSurrogate; }
bool IsHighSurrogate(char16_t unit) { return IsSurrogate(unit) && unit < kFirstLowSurrogate; }
bool IsLowSurrogate(char16_t unit) { return unit >= kFirstLowSurrogate && unit <= kLastSurrogate; }

/// Fills `page.wide`; false unless every byte decodes to one unit alone and in sequence
/// (a set that combines neighbouring bytes fails the second check).
bool BuildWideTable(const std::string& charset, SingleBytePage& page) {
  std::string all(256, '\0');
  for (std::size_t b = 0; b < all.size(); ++b) {
    all[b] = static_cast<char>(b);
    const std::u16string one = DecodeCharset(charset, std::string_view(&all[b], 1));
    if (one.size() != 1) return false;
    page.wide[b] = one[0];
  }
  return DecodeCharset(charset, all) == std::u16string_view(page.wide.data(), page.wide.size());
}

/// Characters from several scripts: a single-byte set encodes each to one byte (its own or
/// '?'), a multi-byte set (UTF-8, the East Asian sets) needs more for some of them.
constexpr std::u16string_view kMultiByteProbe = u"\u00E9\u0416\u03A9\u20AC\u3042\u4E2D";

/// Fills `page.narrow` as the inverse of `page.wide`, so that encoding keeps exactly the
/// characters the page holds; false for a set that is not single-byte. Running all 63,000
/// other units through iconv instead cost a third of a second per process, paid by the
/// first text of every program.
bool BuildNarrowTable(const std::string& charset, SingleBytePage& page) {
  std::u16string probe(page.wide.data(), page.wide.size());
  probe += kMultiByteProbe;
  const std::string bytes = EncodeCharset(charset, probe);
  if (bytes.size() != probe.size()) return false;
  page.narrow.fill(kReplacement);
  for (std::size_t b = page.wide.size(); b-- > 0;) page.narrow[page.wide[b]] = bytes[b];
  return true;
}

}  // namespace

std::unique_ptr<SingleBytePage> BuildSingleBytePage(const std::string& charset) {
  if (!CharsetSupported(charset)) return nullptr;
  auto page = std::make_unique<SingleBytePage>();
  if (!BuildWideTable(charset, *page) || !BuildNarrowTable(charset, *page)) return nullptr;
  return page;
}

void DecodeSingleByte(const SingleBytePage& page, std::string_view bytes, std::u16string& out) {
  out.resize(bytes.size());
  char16_t* target = out.data();
  for (const char byte : bytes) *target++ = page.wide[static_cast<unsigned char>(byte)];
}

std::size_t EncodeSingleByte(const SingleBytePage& page, std::u16string_view text,
                             std::span<char> out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size() && written < out.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
    out[written++] = page.narrow[unit];
  }
  return written;
}
