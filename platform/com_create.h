// Creation of components by class identifier: the registry names the in-process server
// (a shared library) of each class, which is loaded once and asked for its class factory.
#pragma once

#include <string_view>

#include "platform/guid.h"
#include "platform/hresult.h"
#include "platform/unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 1;

/// Creates an object of a registered class and returns its `riid` interface in `*object`.
/// The library named by HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 is loaded once per
/// process and kept while its objects may live. `outer` goes to the factory unchanged.
/// Returns E_POINTER for a null `object`; REGDB_E_CLASSNOTREG when the class (or its
/// in-process server) is not registered or `context` lacks CLSCTX_INPROC_SERVER;
/// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the library cannot be loaded;
/// CO_E_ERRORINDLL when it exports no DllGetClassObject; otherwise the factory's result.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

/// The class object (usually the IClassFactory) of a registered class, found and loaded as
/// by CoCreateInstance, with the same results.
HRESULT CoGetClassObject(REFCLSID clsid, REFIID riid, void** object);

/// The class identifier registered for a ProgID (the default value of
/// HKEY_CLASSES_ROOT\<progid>\CLSID). Returns E_POINTER for a null `clsid`, CO_E_CLASSSTRING
/// when the ProgID is not registered or its identifier does not parse.
HRESULT CLSIDFromProgID(std::string_view progid, CLSID* clsid);

/// How long a library must have said it can go before CoFreeUnusedLibraries unloads it.
inline constexpr DWORD kDefaultUnloadDelayMs = 10 * 60 * 1000;

/// Unloads the loaded libraries whose DllCanUnloadNow has answered S_OK at every call since
/// at least `unload_delay_ms` ago (0: at once). The delay keeps a library's code mapped while
/// another thread may still be returning from the Release that made it idle.
void CoFreeUnusedLibrariesEx(DWORD unload_delay_ms);

/// CoFreeUnusedLibrariesEx with the default delay of ten minutes.
void CoFreeUnusedLibraries();
