/*
 * Maps each hive to a file and to the root names its sections use, and routes every call through
 * either a read or an edit of that file. A read parses the file into a KeyMap and runs a const
 * HiveEdit query on it. An edit runs inside UpdateHiveFile, so the change applies to text re-read
 * under the exclusive lock, and the file is written only when the change succeeded and altered
 * something. HKEY_CLASSES_ROOT shares the machine file, seen through a base of Software\\Classes.
 */
#include "platform/registry.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <new>
#include <span>

#include "platform/registry_file.h"
#include "platform/registry_text.h"

namespace registry {
namespace {

// Machine sections may be named under either root. "[HKEY_CLASSES_ROOT\\X]" and
// "[HKEY_LOCAL_MACHINE\\Software\\Classes\\X]" fill the same key, and only the first root is used
// when writing.
constexpr std::array<RootName, 2> kMachineRoots{{{"HKEY_LOCAL_MACHINE", ""}, {"HKEY_CLASSES_ROOT", "Software\\Classes"}}};
constexpr std::array<RootName, 1> kUserRoots{{{"HKEY_CURRENT_USER", ""}}};

/// Where a hive lives: its file, the root names its sections use (the first is written) and
/// the key of that file the hive starts at.
struct HiveLayout {
  bool machine_file;
  std::span<const RootName> roots;
  std::string_view base;
};

HiveLayout LayoutOf(Hive hive) {
  constexpr std::array<HiveLayout, 3> kLayouts{{
      {true, kMachineRoots, ""},                   // Hive::LocalMachine
      {false, kUserRoots, ""},                     // Hive::CurrentUser
      {true, kMachineRoots, "Software\\Classes"},  // Hive::ClassesRoot
  }};
  // The table is indexed by the enum's value, so its rows must stay in the order in which Hive
  // declares them.
  return kLayouts[static_cast<std::size_t>(hive)];
}

/// The value of an environment variable, or empty when unset.
std::string_view Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

std::filesystem::path HomeFolder() {
  // HOME wins. The password database is asked only when HOME is unset or empty, and "/" is the
  // last resort.
  if (std::string_view home = Env("HOME"); !home.empty()) return home;
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_dir;
  return "/";
}

std::filesystem::path UserHiveFile() {
  if (std::string_view file = Env("TELVANE_USER_REGISTRY"); !file.empty()) return file;
  std::filesystem::path config = Env("XDG_CONFIG_HOME");
  // An unset XDG_CONFIG_HOME gives an empty path here, which is not absolute, so unset and
  // relative values both fall back to ~/.config.
  if (!config.is_absolute()) config = HomeFolder() / ".config";
  return config / "telvane" / "user.reg";
}

std::filesystem::path MachineHiveFile() {
  if (std::string_view file = Env("TELVANE_MACHINE_REGISTRY"); !file.empty()) return file;
  return std::filesystem::path(TELVANE_INSTALL_SYSCONFDIR) / "machine.reg";
}

/// Runs `body`, turning an escaping exception into an error number.
template <class Body>
DWORD Guard(Body&& body) noexcept {
  // Callers get a DWORD across a noexcept boundary. An allocation failure becomes
  // ERROR_NOT_ENOUGH_MEMORY, and any other exception becomes ERROR_GEN_FAILURE.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

/// Reads the hive once and runs `query` on a view of it.
template <class Query>
DWORD Read(Hive hive, Query&& query) {
  // The whole file is parsed on every call. The map and the view live only for this call, and the
  // view is const, so a query cannot change the file.
  return Guard([&] {
    std::string text;
    if (DWORD error = ReadHiveFile(HiveFile(hive), &text); error != ERROR_SUCCESS) return error;
    const HiveLayout layout = LayoutOf(hive);
    KeyMap keys = ParseHiveText(text, layout.roots);
    const HiveEdit view(keys, layout.base);
    return query(view);
  });
}

}  // namespace

std::filesystem::path HiveFile(Hive hive) { return LayoutOf(hive).machine_file ? MachineHiveFile() : UserHiveFile(); }

DWORD Edit(Hive hive, const std::function<DWORD(HiveEdit&)>& change) {
  return Guard([&] {
    const HiveLayout layout = LayoutOf(hive);
    return UpdateHiveFile(HiveFile(hive), [&](std::string_view current, DWORD* result) -> std::optional<std::string> {
      KeyMap keys = ParseHiveText(current, layout.roots);
      HiveEdit edit(keys, layout.base);
      *result = change(edit);
      // A failed change, or one that left every key and value as it was, writes nothing, and the
      // change's own code is returned.
      if (*result != ERROR_SUCCESS || !edit.modified()) return std::nullopt;
      // Every section is written under the first root name, so an edit through HKEY_CLASSES_ROOT
      // comes out as HKEY_LOCAL_MACHINE\\Software\\Classes\\...
      std::string text = FormatHiveText(keys, layout.roots.front().name);
      // The reader skips what is too large for it, so a change that would not read back
      // whole is refused rather than lost on the next read.
      if (text.size() > kMaxHiveFile || HasOverlongLine(text)) {
        *result = ERROR_INVALID_PARAMETER;
        return std::nullopt;
      }
      return text;
    });
  });
}

DWORD CreateKey(Hive hive, std::string_view key) {
  return Edit(hive, [&](HiveEdit& edit) { return edit.CreateKey(key); });
}

bool KeyExists(Hive hive, std::string_view key) {
  // Any error, including an unreadable hive, reads as an absent key.
  return Read(hive, [&](const HiveEdit& view) { return view.KeyExists(key) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; }) ==
         ERROR_SUCCESS;
}

DWORD DeleteTree(Hive hive, std::string_view key) {
  return Edit(hive, [&](HiveEdit& edit) { return edit.DeleteTree(key); });
}

DWORD EnumSubkeys(Hive hive, std::string_view key, std::vector<std::string>* names) {
  if (!names) return ERROR_INVALID_PARAMETER;
  // The list is cleared before the read, so it is empty whenever an error is returned.
  names->clear();
  return Read(hive, [&](const HiveEdit& view) { return view.EnumSubkeys(key, names); });
}

DWORD SetString(Hive hive, std::string_view key, std::string_view name, std::string_view value) {
  return Edit(hive, [&](HiveEdit& edit) { return edit.SetString(key, name, value); });
}

DWORD SetDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value) {
  return Edit(hive, [&](HiveEdit& edit) { return edit.SetDword(key, name, value); });
}

DWORD GetString(Hive hive, std::string_view key, std::string_view name, std::string* value) {
  if (!value) return ERROR_INVALID_PARAMETER;
  return Read(hive, [&](const HiveEdit& view) { return view.GetString(key, name, value); });
}

DWORD GetDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t* value) {
  if (!value) return ERROR_INVALID_PARAMETER;
  return Read(hive, [&](const HiveEdit& view) { return view.GetDword(key, name, value); });
}

DWORD DeleteValue(Hive hive, std::string_view key, std::string_view name) {
  return Edit(hive, [&](HiveEdit& edit) { return edit.DeleteValue(key, name); });
}

}  // namespace registry
