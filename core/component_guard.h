// Nothing escapes a component method as an exception: every method body runs inside
// Guarded, which turns an escaping exception into its result code.
#pragma once

#include "core/result_codes.h"

/// The result code for the exception being handled: E_OUTOFMEMORY for an allocation
/// failure, 0xC5000001 for anything else. Call only inside a catch block.
HRESULT HResultFromCurrentException() noexcept;

/// Runs `body` (returning HRESULT) and converts any exception it throws.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return HResultFromCurrentException();
  }
}
