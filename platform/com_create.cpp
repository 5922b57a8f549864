#include "platform/com_create.h"

#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/shared_library.h"

namespace {

using DllGetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using DllCanUnloadNowFn = HRESULT (*)();

constexpr char kGetClassObjectName[] = "DllGetClassObject";
constexpr char kCanUnloadNowName[] = "DllCanUnloadNow";

/// The in-process servers loaded so far, by their registered path. One recursive mutex
/// covers loading, creating and unloading, so a library is never unloaded between handing
/// out its factory and the factory making an object (and a factory may create other
/// components on the same thread).
class LoadedLibraries {
 public:
  LoadedLibraries() = default;
  LoadedLibraries(const LoadedLibraries&) = delete;
  LoadedLibraries& operator=(const LoadedLibraries&) = delete;
  /// At process exit objects with static lifetime may still be released: keep their code.
  ~LoadedLibraries() {
    for (auto& entry : libraries_) entry.second.Leak();
  }

  std::recursive_mutex& mutex() { return mutex_; }

  /// The class-object entry point of the library at `path`, loading it on first use.
  /// Call with the mutex held.
  HRESULT EntryPoint(const std::string& path, DllGetClassObjectFn* entry) {
    auto it = libraries_.find(path);
    if (it == libraries_.end()) {
      std::optional<SharedLibrary> library = SharedLibrary::Open(path, nullptr);
      if (!library) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
      if (!library->Symbol(kGetClassObjectName)) return CO_E_ERRORINDLL;
      it = libraries_.emplace(path, std::move(*library)).first;
    }
    *entry = reinterpret_cast<DllGetClassObjectFn>(it->second.Symbol(kGetClassObjectName));
    return S_OK;
  }

  /// Unloads every library that has said it can go at each call since `delay` ago; a
  /// library that says no starts over. Call with the mutex held.
  void FreeUnused(std::chrono::milliseconds delay) {
    const auto now = SteadyNow();
    std::erase_if(libraries_, [&](auto& entry) {
      auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(entry.second.Symbol(kCanUnloadNowName));
      if (!can_unload || can_unload() != S_OK) {
        idle_since_.erase(entry.first);
        return false;
      }
      const auto since = idle_since_.try_emplace(entry.first, now).first->second;
      if (now - since < delay) return false;
      idle_since_.erase(entry.first);
      return true;
    });
  }

 private:
  std::recursive_mutex mutex_;
  std::map<std::string, SharedLibrary> libraries_;
  std::map<std::string, std::chrono::steady_clock::time_point> idle_since_;
};

LoadedLibraries& Libraries() {
  static LoadedLibraries libraries;
  return libraries;
}

/// Runs `body`, turning an escaping exception into a result code.
template <class Body>
HRESULT Guard(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

/// The registered library path of a class.
HRESULT InprocServerPath(REFCLSID clsid, std::string* path) {
  const std::string key = "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32";
  const DWORD error = registry::GetString(Hive::ClassesRoot, key, "", path);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_DATA || (error == ERROR_SUCCESS && path->empty()))
    return REGDB_E_CLASSNOTREG;
  return HRESULT_FROM_WIN32(error);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return Guard([&] {
    std::string path;
    if (HRESULT hr = InprocServerPath(clsid, &path); FAILED(hr)) return hr;
    LoadedLibraries& libraries = Libraries();
    const std::lock_guard lock(libraries.mutex());
    DllGetClassObjectFn get_class_object = nullptr;
    if (HRESULT hr = libraries.EntryPoint(path, &get_class_object); FAILED(hr)) return hr;
    return get_class_object(clsid, riid, object);
  });
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  return Guard([&] {
    const std::lock_guard lock(Libraries().mutex());
    ComPtr<IClassFactory> factory;
    if (HRESULT hr = CoGetClassObject(clsid, IClassFactory::iid, factory.PutVoid()); FAILED(hr)) return hr;
    return factory->CreateInstance(outer, riid, object);
  });
}

HRESULT CLSIDFromProgID(std::string_view progid, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  return Guard([&] {
    // A ProgID is one key name; a backslash would reach into some other key.
    if (progid.empty() || progid.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
    std::string text;
    const std::string key = std::string(progid) + "\\CLSID";
    if (registry::GetString(Hive::ClassesRoot, key, "", &text) != ERROR_SUCCESS) return CO_E_CLASSSTRING;
    std::optional<GUID> parsed = ParseGuid(text);
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
  });
}

void CoFreeUnusedLibrariesEx(DWORD unload_delay_ms) {
  LoadedLibraries& libraries = Libraries();
  const std::lock_guard lock(libraries.mutex());
  libraries.FreeUnused(std::chrono::milliseconds(unload_delay_ms));
}

void CoFreeUnusedLibraries() { CoFreeUnusedLibrariesEx(kDefaultUnloadDelayMs); }
