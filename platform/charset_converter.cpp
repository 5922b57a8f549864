#include "platform/charset_converter.h"

#include <errno.h>
#include <iconv.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>

namespace {

constexpr std::string_view kUtf16 =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kIconvError = static_cast<std::size_t>(-1);

/// Owns one iconv conversion descriptor.
class IconvHandle {
 public:
  IconvHandle(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  IconvHandle(IconvHandle&& other) noexcept : cd_(std::exchange(other.cd_, kNoHandle)) {}
  IconvHandle& operator=(IconvHandle&&) = delete;
  IconvHandle(const IconvHandle&) = delete;
  ~IconvHandle() {
    if (cd_ != kNoHandle) iconv_close(cd_);
  }

  bool Valid() const { return cd_ != kNoHandle; }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

struct CachedHandle {
  std::string to;
  std::string from;
  IconvHandle handle;
};

/// The calling thread's descriptor for `from` -> `to`, opened on first use. A set iconv
/// does not know is remembered as an invalid handle, so it is not retried on every call.
/// (A deque keeps earlier entries in place as the cache grows.)
const IconvHandle& ThreadHandle(const std::string& to, const std::string& from) {
  thread_local std::deque<CachedHandle> cache;
  for (const CachedHandle& entry : cache)
    if (entry.to == to && entry.from == from) return entry.handle;
  cache.push_back({to, from, IconvHandle(to, from)});
  return cache.back().handle;
}

/// How many input bytes one unconvertible character at the start of `rest` occupies.
using InvalidLength = std::size_t (*)(std::string_view rest);

std::size_t OneByte(std::string_view) { return 1; }

std::size_t OneUtf16Character(std::string_view rest) {
  if (rest.size() < 2 * sizeof(char16_t)) return rest.size();
  char16_t units[2];
  std::memcpy(units, rest.data(), sizeof units);
  const bool pair = units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
                    units[1] <= 0xDFFF;
  return pair ? 2 * sizeof(char16_t) : sizeof(char16_t);
}

/// Converts `input` through `cd` into units of CharT, putting one '?' in place of each
/// character that cannot be converted and of an incomplete sequence at the end.
template <class CharT>
std::basic_string<CharT> RunIconv(iconv_t cd, std::string_view input, InvalidLength invalid) {
  std::basic_string<CharT> out(input.size() + 8, CharT{});
  std::size_t used = 0;  // bytes of `out` written
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  for (;;) {
    char* base = reinterpret_cast<char*>(out.data());
    char* out_ptr = base + used;
    std::size_t out_left = out.size() * sizeof(CharT) - used;
    const bool flushing = in_left == 0;
    const std::size_t rc = flushing ? iconv(cd, nullptr, nullptr, &out_ptr, &out_left)
                                    : iconv(cd, &in, &in_left, &out_ptr, &out_left);
    const int error = errno;
    used = static_cast<std::size_t>(out_ptr - base);
    if (rc != kIconvError) {
      if (flushing) break;
      continue;
    }
    if (error == E2BIG || out_left < sizeof(CharT)) {
      out.resize(out.size() * 2);
      if (error == E2BIG) continue;
    }
    const std::size_t skip = error == EILSEQ ? invalid({in, in_left}) : in_left;
    out[used / sizeof(CharT)] = CharT('?');
    used += sizeof(CharT);
    in += skip;
    in_left -= skip;
  }
  out.resize(used / sizeof(CharT));
  return out;
}

template <class To, class From>
std::basic_string<To> AsciiOnly(std::basic_string_view<From> text) {
  std::basic_string<To> out(text.size(), To('?'));
  for (std::size_t i = 0; i < text.size(); ++i)
    if (static_cast<std::uint32_t>(text[i]) < 0x80) out[i] = static_cast<To>(text[i]);
  return out;
}

}  // namespace

bool CharsetSupported(const std::string& charset) {
  return ThreadHandle(std::string(kUtf16), charset).Valid() &&
         ThreadHandle(charset, std::string(kUtf16)).Valid();
}

std::u16string DecodeCharset(const std::string& charset, std::string_view bytes) {
  const IconvHandle& handle = ThreadHandle(std::string(kUtf16), charset);
  if (!handle.Valid()) return AsciiOnly<char16_t, char>(bytes);
  return RunIconv<char16_t>(handle.Get(), bytes, OneByte);
}

std::string EncodeCharset(const std::string& charset, std::u16string_view text) {
  const IconvHandle& handle = ThreadHandle(charset, std::string(kUtf16));
  if (!handle.Valid()) return AsciiOnly<char, char16_t>(text);
  const std::string_view raw(reinterpret_cast<const char*>(text.data()),
                             text.size() * sizeof(char16_t));
  return RunIconv<char>(handle.Get(), raw, OneUtf16Character);
}
