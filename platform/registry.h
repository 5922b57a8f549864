// The registry stand-in: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, each one text file in
// the style of a registry export (HKEY_CLASSES_ROOT is the machine hive's Software\Classes).
// Keys are case-insensitive and keep the spelling they were created with; values are UTF-8
// texts or 32-bit integers. Every call re-reads the file, so other processes' changes show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hresult.h"
#include "platform/registry_hive.h"

enum class Hive { LocalMachine, CurrentUser, ClassesRoot };

namespace registry {

/// The file holding `hive`: TELVANE_MACHINE_REGISTRY or TELVANE_USER_REGISTRY when set,
/// otherwise machine.reg in the installation's etc/telvane and user.reg in
/// $XDG_CONFIG_HOME/telvane (or ~/.config/telvane). The environment is read on every call.
std::filesystem::path HiveFile(Hive hive);

// The functions below return Windows error numbers: ERROR_SUCCESS; ERROR_FILE_NOT_FOUND for
// a missing key or value; ERROR_ACCESS_DENIED when the hive file cannot be read or written;
// ERROR_INVALID_DATA when a value has the other type; ERROR_INVALID_PARAMETER for a key
// deeper than kMaxKeyDepth or a change that would make a line or the file larger than the
// reader takes (kMaxHiveLine, kMaxHiveFile). `key` is a backslash-separated path
// ("Software\\ZERODOR\\TELVANE.3"), case-insensitive; the empty `name` is the default value.

/// Creates `key` with every missing level above it.
DWORD CreateKey(Hive hive, std::string_view key);
/// Whether `key` exists (false as well when the hive cannot be read).
bool KeyExists(Hive hive, std::string_view key);
/// Removes `key`, its values and all its subkeys.
DWORD DeleteTree(Hive hive, std::string_view key);
/// Fills `names` with the direct subkeys of `key`, spelled as created.
DWORD EnumSubkeys(Hive hive, std::string_view key, std::vector<std::string>* names);
/// Sets a text value, creating the key when missing.
DWORD SetString(Hive hive, std::string_view key, std::string_view name, std::string_view value);
/// Sets a 32-bit integer value, creating the key when missing.
DWORD SetDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value);
/// Reads a text value.
DWORD GetString(Hive hive, std::string_view key, std::string_view name, std::string* value);
/// Reads an integer value.
DWORD GetDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t* value);
/// Removes one value.
DWORD DeleteValue(Hive hive, std::string_view key, std::string_view name);

/// Applies several changes under one lock and one atomic replacement of the file: `change`
/// edits the hive; when it returns ERROR_SUCCESS the file is written (if anything changed),
/// otherwise nothing is written and its code is returned.
DWORD Edit(Hive hive, const std::function<DWORD(HiveEdit&)>& change);

}  // namespace registry
