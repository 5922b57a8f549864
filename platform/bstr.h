// BSTR: a nullable, length-prefixed UTF-16 string. The pointer addresses the first code
// unit; the 32-bit byte length sits just before it and a zero code unit after it, so a
// BSTR may hold embedded zeros and null stays distinct from empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

using BSTR = char16_t*;

/// Copies a zero-terminated text; null in gives null out.
BSTR SysAllocString(const char16_t* text);
/// Copies `length` code units (null `text` allocates them zeroed).
BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length);
void SysFreeString(BSTR text);
/// Length in code units; 0 for null.
std::uint32_t SysStringLen(BSTR text);

/// Views a BSTR (null views as empty).
inline std::u16string_view BstrView(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }
/// Allocates a copy of a UTF-16 text.
BSTR BstrFromView(std::u16string_view text);
/// Allocates a BSTR from UTF-8.
BSTR BstrFromUtf8(std::string_view text);
/// The UTF-8 form of a BSTR (null gives empty).
std::string Utf8FromBstr(BSTR text);

/// Owns one BSTR and frees it when destroyed.
class BStr {
 public:
  BStr() = default;
  explicit BStr(std::u16string_view text) : text_(BstrFromView(text)) {}
  BStr(const BStr&) = delete;
  BStr& operator=(const BStr&) = delete;
  BStr(BStr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  BStr& operator=(BStr&& other) noexcept { Reset(std::exchange(other.text_, nullptr)); return *this; }
  ~BStr() { SysFreeString(text_); }

  static BStr FromUtf8(std::string_view text) { BStr b; b.text_ = BstrFromUtf8(text); return b; }

  /// Takes ownership of `text`, freeing the previous one.
  void Reset(BSTR text = nullptr) { SysFreeString(std::exchange(text_, text)); }
  /// The address for an out parameter; frees the current text first.
  BSTR* Put() { Reset(); return &text_; }
  BSTR Get() const { return text_; }
  BSTR Detach() { return std::exchange(text_, nullptr); }
  bool IsNull() const { return text_ == nullptr; }
  std::u16string_view View() const { return BstrView(text_); }
  std::string Utf8() const { return Utf8FromBstr(text_); }

 private:
  BSTR text_ = nullptr;
};
