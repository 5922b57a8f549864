// The interface of the test plug-in: a counter that also tells how many objects its copy
// of the library has made, which shows whether the library was loaded anew.
#pragma once

#include "platform/unknown.h"

struct ICounter : IUnknown {
  static constexpr IID iid = MakeGuid("{37CAA7B0-8223-4039-96FE-4F0EF0C7BD7D}");
  /// Adds one to this object's count; `*count` receives the new count.
  virtual HRESULT Increment(LONG* count) = 0;
  /// `*count` receives the number of objects the loaded library has created so far.
  virtual HRESULT ObjectsCreated(LONG* count) = 0;

 protected:
  ~ICounter() = default;
};

/// The one class the test plug-in serves.
inline constexpr CLSID CLSID_TestCounter = MakeGuid("{273BC264-B484-40FA-818E-D7EEDCFDB9EF}");
