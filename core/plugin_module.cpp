/*
 * Implements the exported plug-in entry points over a PluginModule's class table.
 * PluginGetClassObject finds the class by CLSID and hands out a ClassFactory bound to that entry,
 * and the factory's CreateInstance calls the entry's create function. LockServer adjusts the
 * ModuleUsage count, which PluginCanUnloadNow consults. Registration uses the path of the library
 * this code is linked into. Object creation and registration run inside Guarded.
 */
#include "core/plugin_module.h"

#include <new>

#include "core/com_object.h"
#include "core/component_guard.h"
#include "platform/module_path.h"

namespace {

class ClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(const ComponentClass& component) : component_(component) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    // The out pointer is cleared before the aggregation check, so that refusal leaves it null.
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return Guarded([&] { return component_.create(riid, object); });
  }

  HRESULT LockServer(BOOL lock) override {
    if (lock)
      ModuleUsage::Acquire();
    else
      ModuleUsage::Release();
    return S_OK;
  }

 protected:
  void* InterfaceFor(REFIID riid) override {
    if (riid == IUnknown::iid || riid == IClassFactory::iid) return static_cast<IClassFactory*>(this);
    return nullptr;
  }

 private:
  // Held by reference, so the module's class table must outlive the factory.
  const ComponentClass& component_;
};

// The file of the plug-in this code is linked into.
std::filesystem::path ThisModuleFile() {
  // The address of a function in this code identifies the library file it was loaded from.
  return ModulePathOf(reinterpret_cast<const void*>(&PluginCanUnloadNow));
}

}  // namespace

HRESULT PluginGetClassObject(const PluginModule& module, REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const ComponentClass& component : module.classes) {
    if (component.clsid != clsid) continue;
    return Guarded([&] { return CreateComObject<ClassFactory>(riid, object, component); });
  }
  // No entry in the table has this CLSID.
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT PluginCanUnloadNow() { return ModuleUsage::InUse() ? S_FALSE : S_OK; }

HRESULT PluginRegisterServer(const PluginModule& module) {
  return Guarded([&] { return RegisterPluginModule(module, ThisModuleFile()); });
}

HRESULT PluginUnregisterServer(const PluginModule& module) {
  return Guarded([&] { return UnregisterPluginModule(module, ThisModuleFile()); });
}
