// The component model's base interfaces: IUnknown, IClassFactory, IDispatch, and ComPtr,
// the owning smart pointer. Interfaces are abstract classes whose virtual functions keep
// the documented slot order; they have no virtual destructor (that would add slots), an
// object destroys itself in its last Release.
#pragma once

#include <utility>

#include "platform/guid.h"
#include "platform/hresult.h"

using LCID = std::uint32_t;
using DISPID = std::int32_t;
using WORD = std::uint16_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;

struct IUnknown {
  static constexpr IID iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  static constexpr IID iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Type information and late-bound calls are not offered on this platform; the types
// exist so that dual interfaces keep their four dispatch slots.
struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

struct IDispatch : IUnknown {
  static constexpr IID iid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, char16_t** names, UINT count, LCID locale,
                                DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, UINT* arg_error) = 0;

 protected:
  ~IDispatch() = default;
};

/// Owns one reference to an interface; releases it when destroyed or reset.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  /// Takes over a reference the caller already holds (no AddRef).
  static ComPtr Attach(T* raw) { ComPtr p; p.ptr_ = raw; return p; }
  ComPtr(const ComPtr& other) : ptr_(other.ptr_) { if (ptr_) ptr_->AddRef(); }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept { std::swap(ptr_, other.ptr_); return *this; }
  ~ComPtr() { Reset(); }

  void Reset() { if (T* old = std::exchange(ptr_, nullptr)) old->Release(); }
  T* Get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  /// The address to receive a new reference, after dropping the current one.
  T** Put() { Reset(); return &ptr_; }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  /// Gives up ownership without releasing.
  T* Detach() { return std::exchange(ptr_, nullptr); }

  /// Asks the object for another interface.
  template <class U>
  HRESULT As(ComPtr<U>& out) const {
    if (!ptr_) return E_POINTER;
    return ptr_->QueryInterface(U::iid, out.PutVoid());
  }

 private:
  T* ptr_ = nullptr;
};
