/*
 * Rethrows the exception being handled to map an allocation failure to E_OUTOFMEMORY and anything
 * else to SMS_E_UNEXPECTED.
 */
#include "core/component_guard.h"

#include <new>

HRESULT HResultFromCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return SMS_E_UNEXPECTED;
  }
}
