// Hands a text back through a BSTR out-parameter.
#pragma once

#include <string_view>

#include "platform/bstr.h"
#include "platform/hresult.h"

/// Stores a new copy of `text` in `*out`: S_OK, or E_OUTOFMEMORY (`*out` null).
inline HRESULT PutText(std::u16string_view text, BSTR* out) {
  *out = BstrFromView(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}
