// The in-memory form of one registry hive and HiveEdit, the view through which callers
// read and change it. Keys keep the spelling they were first created with; look-ups fold
// ASCII letters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/hresult.h"

namespace registry {

/// One named value: a text or a 32-bit integer. The empty name is the key's default value.
struct Value {
  std::string name;
  std::variant<std::string, std::uint32_t> data;
};

/// One key: its path below the hive's root as first spelled, and its values by ASCII-folded
/// name.
struct Key {
  std::string path;
  std::map<std::string, Value> values;
};

/// All keys of one hive by ASCII-folded path; the hive's root is the empty path.
using KeyMap = std::map<std::string, Key>;

/// The most levels a key path may have below the hive's root. Creating a key makes every
/// level above it, each holding its own copy of its path, so a deep path costs the square
/// of its length; the cap keeps that cost linear in the length of the path.
constexpr std::size_t kMaxKeyDepth = 64;

/// ASCII-lower-case copy of `text` (other bytes unchanged), the form keys are compared in.
std::string FoldCase(std::string_view text);

/// Reads and changes a KeyMap through paths relative to a base key, so that
/// HKEY_CLASSES_ROOT can be a view of the machine hive's Software\Classes.
/// Operations answer Windows error numbers like the registry functions.
class HiveEdit {
 public:
  /// A view of `keys` whose paths start below `base` ("" for the whole hive).
  HiveEdit(KeyMap& keys, std::string_view base);

  /// Creates `key` and every missing level above it.
  DWORD CreateKey(std::string_view key);
  bool KeyExists(std::string_view key) const;
  /// Removes `key`, its values and all its subkeys; the view's own root cannot be removed.
  DWORD DeleteTree(std::string_view key);
  /// The names of the direct subkeys of `key`, spelled as created.
  DWORD EnumSubkeys(std::string_view key, std::vector<std::string>* names) const;
  /// Sets a text value, creating the key when missing.
  DWORD SetString(std::string_view key, std::string_view name, std::string_view value);
  /// Sets an integer value, creating the key when missing.
  DWORD SetDword(std::string_view key, std::string_view name, std::uint32_t value);
  DWORD GetString(std::string_view key, std::string_view name, std::string* value) const;
  DWORD GetDword(std::string_view key, std::string_view name, std::uint32_t* value) const;
  DWORD DeleteValue(std::string_view key, std::string_view name);

  /// Whether any operation changed the hive since the view was made.
  bool modified() const { return modified_; }

 private:
  std::string FullPath(std::string_view key) const;
  Key* Find(std::string_view key);
  const Key* Find(std::string_view key) const;
  const Value* FindValue(std::string_view key, std::string_view name, DWORD* error) const;
  DWORD SetValue(std::string_view key, std::string_view name,
                 std::variant<std::string, std::uint32_t> data);

  KeyMap& keys_;
  std::string base_;
  bool modified_ = false;
};

}  // namespace registry
