// Reference counting and interface look-up shared by every object a plug-in hands out,
// and the count of live objects that decides whether the library may be unloaded.
#pragma once

#include <atomic>
#include <utility>

#include "platform/unknown.h"

/// Objects and server locks alive in this library (each plug-in has its own count).
class ModuleUsage {
 public:
  static void Acquire() { count().fetch_add(1, std::memory_order_relaxed); }
  static void Release() { count().fetch_sub(1, std::memory_order_acq_rel); }
  static bool InUse() { return count().load(std::memory_order_acquire) != 0; }

 private:
  static std::atomic<long>& count() {
    static std::atomic<long> live{0};
    return live;
  }
};

/// Implements IUnknown for a class that derives from `Interfaces...`. The derived class
/// answers InterfaceFor with the pointer for each identifier it offers.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = InterfaceFor(riid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() { ModuleUsage::Acquire(); }
  virtual ~ComObject() { ModuleUsage::Release(); }

  /// The interface pointer for `riid` (IUnknown included), or null when not offered.
  virtual void* InterfaceFor(REFIID riid) = 0;

 private:
  std::atomic<ULONG> refs_{0};
};

/// Makes a new `T` and asks it for `riid`; the object is gone again when it does not
/// offer that interface.
template <class T, class... Args>
HRESULT CreateComObject(REFIID riid, void** object, Args&&... args) {
  if (!object) return E_POINTER;
  *object = nullptr;
  T* created = new T(std::forward<Args>(args)...);
  created->AddRef();
  const HRESULT result = created->QueryInterface(riid, object);
  created->Release();
  return result;
}
