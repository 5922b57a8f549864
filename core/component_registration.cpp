/*
 * Builds and removes the registry keys of a plug-in's classes, ProgIDs, application identifier and
 * type library, and lists the registered components. Every write or delete goes through one
 * KeyWriter inside EditMachineHive. That runs the whole change under the system default locale and
 * returns the first failing call's Windows error as an HRESULT. Registration also lists each class
 * by kind under the product key, and ListRegisteredComponents reads those lists back.
 */
#include "core/component_registration.h"

#include <functional>
#include <string>

#include "platform/registry.h"
#include "platform/thread_locale.h"

namespace {

constexpr std::string_view kClasses = "Software\\Classes\\";
constexpr std::string_view kProductKey = "Software\\ZERODOR\\TELVANE.3";
// Version subkey under the type library's key; unregistering removes the whole library key, every
// version with it.
constexpr std::string_view kTypeLibVersion = "1.0";

std::string Join(std::string_view a, std::string_view b) {
  std::string key(a);
  key += '\\';
  key += b;
  return key;
}

std::string ClassesKey(std::string_view key) { return std::string(kClasses) + std::string(key); }

// A ProgID "App.Class" gives "App.Class.1".
std::string CurrentProgId(const ComponentClass& c) { return std::string(c.prog_id) + ".1"; }

// A sequence of writes that stops at the first failure and keeps its code.
class KeyWriter {
 public:
  explicit KeyWriter(registry::HiveEdit& hive) : hive_(hive) {}
  void Text(const std::string& key, std::string_view name, std::string_view value) {
    // Once a call fails, later calls do nothing, so result() holds the first failure's code.
    if (result_ == ERROR_SUCCESS) result_ = hive_.SetString(key, name, value);
  }
  void Key(const std::string& key) {
    if (result_ == ERROR_SUCCESS) result_ = hive_.CreateKey(key);
  }
  void Remove(const std::string& key) {
    // A key that is already gone is what unregistering wants.
    if (result_ != ERROR_SUCCESS || !hive_.KeyExists(key)) return;
    result_ = hive_.DeleteTree(key);
  }
  DWORD result() const { return result_; }

 private:
  registry::HiveEdit& hive_;
  DWORD result_ = ERROR_SUCCESS;
};

void WriteProgIds(KeyWriter& w, const ComponentClass& c, const std::string& clsid) {
  const std::string current = ClassesKey(CurrentProgId(c));
  w.Text(current, "", c.description);
  w.Text(Join(current, "CLSID"), "", clsid);
  const std::string independent = ClassesKey(c.prog_id);
  w.Text(independent, "", c.description);
  w.Text(Join(independent, "CLSID"), "", clsid);
  // The version-independent ProgID points at the current one through CurVer, while both carry the
  // CLSID.
  w.Text(Join(independent, "CurVer"), "", CurrentProgId(c));
}

void WriteClassKey(KeyWriter& w, const PluginModule& m, const ComponentClass& c,
                   const std::string& clsid, const std::filesystem::path& module_file) {
  const std::string key = ClassesKey(Join("CLSID", clsid));
  w.Text(key, "", c.description);
  // The AppID value is written only when the module has an application identity.
  if (m.app) w.Text(key, "AppID", FormatGuid(m.app->appid));
  w.Text(Join(key, "ProgID"), "", CurrentProgId(c));
  w.Text(Join(key, "VersionIndependentProgID"), "", c.prog_id);
  w.Key(Join(key, "Programmable"));
  w.Text(Join(key, "InprocServer32"), "", module_file.string());
  w.Text(Join(key, "InprocServer32"), "ThreadingModel", c.threading_model);
  w.Text(Join(key, "TypeLib"), "", FormatGuid(m.type_library.libid));
}

void WriteAppId(KeyWriter& w, const AppIdentity& app, const std::filesystem::path& module_file) {
  const std::string appid = FormatGuid(app.appid);
  w.Text(ClassesKey(Join("AppID", appid)), "", app.name);
  // A second AppID key, named after the module's file name rather than its full path, maps back to
  // the application identifier.
  w.Text(ClassesKey(Join("AppID", module_file.filename().string())), "AppID", appid);
}

void WriteTypeLibrary(KeyWriter& w, const TypeLibrary& lib, const std::filesystem::path& module_file) {
  const std::string key = ClassesKey(Join(Join("TypeLib", FormatGuid(lib.libid)), kTypeLibVersion));
  w.Text(key, "", lib.description);
  w.Text(Join(key, "0\\linux"), "", module_file.string());
  w.Text(Join(key, "FLAGS"), "", "0");
  // HELPDIR is the folder that holds the module.
  w.Text(Join(key, "HELPDIR"), "", module_file.parent_path().string());
}

HRESULT EditMachineHive(const std::function<void(KeyWriter&)>& change) {
  // Registration runs in the system's default locale, whatever the caller's thread uses.
  ScopedThreadLocale locale(GetSystemDefaultLCID());
  const DWORD error = registry::Edit(Hive::LocalMachine, [&](registry::HiveEdit& hive) {
    KeyWriter writer(hive);
    change(writer);
    return writer.result();
  });
  // ERROR_SUCCESS becomes S_OK, any other code a Windows-error HRESULT.
  return HRESULT_FROM_WIN32(error);
}

void AppendComponents(ComponentKind kind, std::vector<RegisteredComponent>& out) {
  const std::string list_key = Join(kProductKey, ComponentListKey(kind));
  std::vector<std::string> clsids;
  // A missing or unreadable list adds nothing and is not reported.
  if (registry::EnumSubkeys(Hive::LocalMachine, list_key, &clsids) != ERROR_SUCCESS) return;
  for (std::string& clsid : clsids) {
    std::string name;
    // The result of reading the name is not checked; the entry is appended either way.
    registry::GetString(Hive::LocalMachine, Join(list_key, clsid), "", &name);
    out.push_back({kind, std::move(clsid), std::move(name)});
  }
}

}  // namespace

std::string_view ComponentListKey(ComponentKind kind) {
  // Every kind other than Agent maps to the action list.
  return kind == ComponentKind::Agent ? "SMSAgent" : "SMSAction";
}

HRESULT RegisterPluginModule(const PluginModule& module, const std::filesystem::path& module_file) {
  return EditMachineHive([&](KeyWriter& w) {
    for (const ComponentClass& c : module.classes) {
      const std::string clsid = FormatGuid(c.clsid);
      WriteProgIds(w, c, clsid);
      WriteClassKey(w, module, c, clsid, module_file);
      // Each class is also listed by kind under the product key, with its display name as the
      // default value.
      w.Text(Join(Join(kProductKey, ComponentListKey(c.kind)), clsid), "", c.display_name);
    }
    if (module.app) WriteAppId(w, *module.app, module_file);
    WriteTypeLibrary(w, module.type_library, module_file);
  });
}

HRESULT UnregisterPluginModule(const PluginModule& module, const std::filesystem::path& module_file) {
  return EditMachineHive([&](KeyWriter& w) {
    for (const ComponentClass& c : module.classes) {
      const std::string clsid = FormatGuid(c.clsid);
      // Removal stops at the first failing delete, so keys later in this order stay when an
      // earlier one fails; keys already gone count as success.
      w.Remove(ClassesKey(CurrentProgId(c)));
      w.Remove(ClassesKey(c.prog_id));
      w.Remove(ClassesKey(Join("CLSID", clsid)));
      w.Remove(Join(Join(kProductKey, ComponentListKey(c.kind)), clsid));
    }
    if (module.app) {
      w.Remove(ClassesKey(Join("AppID", FormatGuid(module.app->appid))));
      w.Remove(ClassesKey(Join("AppID", module_file.filename().string())));
    }
    w.Remove(ClassesKey(Join("TypeLib", FormatGuid(module.type_library.libid))));
  });
}

std::vector<RegisteredComponent> ListRegisteredComponents() {
  std::vector<RegisteredComponent> components;
  // Agents come first, then actions.
  AppendComponents(ComponentKind::Agent, components);
  AppendComponents(ComponentKind::Action, components);
  return components;
}
