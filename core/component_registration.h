// What a plug-in writes into the registry for its classes, so that hosts can create them
// by class identifier and the configuration utility can list them.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unknown.h"

enum class ComponentKind { Agent, Action };

/// One creatable class of a plug-in.
struct ComponentClass {
  CLSID clsid;
  std::string_view prog_id;          // version-independent; the current one adds ".1"
  std::string_view description;      // text of the class and ProgID keys
  std::string_view display_name;     // what the configuration utility lists
  std::string_view threading_model;  // "Free" or "Both"
  ComponentKind kind;
  /// Makes a new object and asks it for `riid`.
  HRESULT (*create)(REFIID riid, void** object);
};

struct TypeLibrary {
  GUID libid;
  std::string_view description;
};

/// An application identifier a plug-in registers besides its classes.
struct AppIdentity {
  GUID appid;
  std::string_view name;
};

/// Everything one plug-in library registers.
struct PluginModule {
  std::span<const ComponentClass> classes;
  TypeLibrary type_library;
  std::optional<AppIdentity> app;
};

/// The key under which the components of one kind are listed in the machine hive.
std::string_view ComponentListKey(ComponentKind kind);

/// Writes every key of `module`'s classes, pointing InprocServer32 at `module_file`, in
/// one change of the machine hive. Returns a wrapped Windows error when the hive cannot
/// be written (nothing is changed then).
HRESULT RegisterPluginModule(const PluginModule& module, const std::filesystem::path& module_file);

/// Removes the class, ProgID, application and type-library keys that registration added;
/// shared parents stay.
HRESULT UnregisterPluginModule(const PluginModule& module, const std::filesystem::path& module_file);

/// A registered component as the configuration utility lists it.
struct RegisteredComponent {
  ComponentKind kind;
  std::string clsid;  // braced form, as the key is named
  std::string display_name;
};

/// The agents and then the actions registered on this machine.
std::vector<RegisteredComponent> ListRegisteredComponents();
