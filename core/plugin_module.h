// The four entry points every plug-in library exports, served from its class table.
#pragma once

#include "core/component_registration.h"

/// DllGetClassObject: a class factory for `clsid` when the module has that class.
HRESULT PluginGetClassObject(const PluginModule& module, REFCLSID clsid, REFIID riid, void** object);
/// DllCanUnloadNow: S_OK when no object or server lock of this library is alive.
HRESULT PluginCanUnloadNow();
/// DllRegisterServer / DllUnregisterServer for the library this code is linked into.
HRESULT PluginRegisterServer(const PluginModule& module);
HRESULT PluginUnregisterServer(const PluginModule& module);

/// Defines the exported entry points of a plug-in from its PluginModule.
#define TELVANE_PLUGIN_ENTRY_POINTS(module)                                                  \
  extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(              \
      REFCLSID clsid, REFIID riid, void** object) {                                          \
    return PluginGetClassObject(module, clsid, riid, object);                                \
  }                                                                                          \
  extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {              \
    return PluginCanUnloadNow();                                                             \
  }                                                                                          \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {            \
    return PluginRegisterServer(module);                                                     \
  }                                                                                          \
  extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {          \
    return PluginUnregisterServer(module);                                                   \
  }
