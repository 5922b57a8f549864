/*
 * Implements HiveEdit over a KeyMap whose keys are full ASCII-folded paths, with every level of a
 * path holding its own entry. Each method first joins the caller's key to the view's base and
 * normalises the result, so "Foo" in a view based at Software\\Classes becomes the entry
 * "software\\classes\\foo". Because the map is sorted, a key's subtree is the contiguous run of
 * entries that start with its folded path plus a backslash; DeleteTree and EnumSubkeys walk that
 * run. Changes set modified_, which tells Edit whether to write.
 */
#include "platform/registry_hive.h"

#include <algorithm>
#include <utility>

namespace registry {
namespace {

/// The path with empty levels dropped ("A\\\\B\\" is "A\\B").
std::string NormalisePath(std::string_view path) {
  std::string result;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('\\', start), path.size());
    if (end > start) {
      if (!result.empty()) result += '\\';
      result.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return result;
}

/// Key names become one line of the hive file, so they cannot hold line breaks; `path` is
/// normalised, so its levels are its separators plus one.
bool IsValidKeyPath(std::string_view path) {
  // At most 64 levels are allowed: a normalised path of n levels has n - 1 separators, so the
  // separator count must stay below kMaxKeyDepth.
  return path.find_first_of("\r\n") == std::string_view::npos &&
         static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) < kMaxKeyDepth;
}

// Only A-Z fold. The bytes of UTF-8 letters stay as they are, so non-ASCII names compare exactly.
char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view LastLevel(std::string_view path) {
  std::size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

HiveEdit::HiveEdit(KeyMap& keys, std::string_view base) : keys_(keys), base_(NormalisePath(base)) {
  // The root entry always exists, so CreateKey's at() and EnumSubkeys on the root need no special
  // case. Adding it does not count as a modification.
  keys_.try_emplace(std::string{});
}

std::string HiveEdit::FullPath(std::string_view key) const {
  std::string joined = base_;
  joined += '\\';
  joined += key;
  return NormalisePath(joined);
}

Key* HiveEdit::Find(std::string_view key) {
  auto it = keys_.find(FoldCase(FullPath(key)));
  return it == keys_.end() ? nullptr : &it->second;
}

const Key* HiveEdit::Find(std::string_view key) const {
  auto it = keys_.find(FoldCase(FullPath(key)));
  return it == keys_.end() ? nullptr : &it->second;
}

DWORD HiveEdit::CreateKey(std::string_view key) {
  const std::string full = FullPath(key);
  if (!IsValidKeyPath(full)) return ERROR_INVALID_PARAMETER;
  const Key* parent = &keys_.at(std::string{});
  std::size_t start = 0;
  while (start < full.size()) {
    const std::size_t end = std::min(full.find('\\', start), full.size());
    // This walks one level at a time: for "Software\\X" it looks up "software", then
    // "software\\x". A new level's spelling is built from its parent's stored path, so when
    // "Software" exists, creating "SOFTWARE\\X" stores "Software\\X".
    auto [it, inserted] = keys_.try_emplace(FoldCase(std::string_view(full).substr(0, end)));
    if (inserted) {
      const std::string_view level = std::string_view(full).substr(start, end - start);
      it->second.path = parent->path.empty() ? std::string(level) : parent->path + '\\' + std::string(level);
      modified_ = true;
    }
    // std::map nodes do not move on insertion, so this pointer stays valid while later levels are
    // added.
    parent = &it->second;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

bool HiveEdit::KeyExists(std::string_view key) const { return Find(key) != nullptr; }

DWORD HiveEdit::DeleteTree(std::string_view key) {
  const std::string folded = FoldCase(FullPath(key));
  // The view's own root cannot be deleted, and neither can the whole hive when the base is empty,
  // because its folded path is no longer than the base.
  if (folded.size() <= base_.size()) return ERROR_INVALID_PARAMETER;
  auto it = keys_.find(folded);
  if (it == keys_.end()) return ERROR_FILE_NOT_FOUND;
  keys_.erase(it);
  // Siblings such as "key2" sort between "key" and "key\\..."; only the prefixed range goes.
  const std::string prefix = folded + '\\';
  auto first = keys_.lower_bound(prefix);
  auto last = first;
  while (last != keys_.end() && last->first.starts_with(prefix)) ++last;
  keys_.erase(first, last);
  modified_ = true;
  return ERROR_SUCCESS;
}

DWORD HiveEdit::EnumSubkeys(std::string_view key, std::vector<std::string>* names) const {
  if (!names) return ERROR_INVALID_PARAMETER;
  names->clear();
  std::string prefix = FoldCase(FullPath(key));
  if (!keys_.contains(prefix)) return ERROR_FILE_NOT_FOUND;
  // The hive root's children have no leading separator, so the root's prefix stays empty. Every
  // entry is then scanned, and those with no separator left are kept.
  if (!prefix.empty()) prefix += '\\';
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix); ++it) {
    const std::string_view rest = std::string_view(it->first).substr(prefix.size());
    // An empty rest is the key itself, and a rest that still holds a separator is a deeper
    // descendant.
    if (!rest.empty() && rest.find('\\') == std::string_view::npos)
      names->emplace_back(LastLevel(it->second.path));
  }
  return ERROR_SUCCESS;
}

DWORD HiveEdit::SetValue(std::string_view key, std::string_view name,
                         std::variant<std::string, std::uint32_t> data) {
  if (DWORD error = CreateKey(key); error != ERROR_SUCCESS) return error;
  std::map<std::string, Value>& values = Find(key)->values;
  std::string folded = FoldCase(name);
  auto it = values.find(folded);
  if (it == values.end()) {
    values.emplace(std::move(folded), Value{std::string(name), std::move(data)});
    modified_ = true;
  } else if (it->second.data != data) {
    it->second.data = std::move(data);
    modified_ = true;
  }
  return ERROR_SUCCESS;
}

DWORD HiveEdit::SetString(std::string_view key, std::string_view name, std::string_view value) {
  return SetValue(key, name, std::string(value));
}

DWORD HiveEdit::SetDword(std::string_view key, std::string_view name, std::uint32_t value) {
  return SetValue(key, name, value);
}

const Value* HiveEdit::FindValue(std::string_view key, std::string_view name, DWORD* error) const {
  *error = ERROR_FILE_NOT_FOUND;
  const Key* found = Find(key);
  if (!found) return nullptr;
  auto it = found->values.find(FoldCase(name));
  if (it == found->values.end()) return nullptr;
  *error = ERROR_SUCCESS;
  return &it->second;
}

DWORD HiveEdit::GetString(std::string_view key, std::string_view name, std::string* value) const {
  if (!value) return ERROR_INVALID_PARAMETER;
  DWORD error = ERROR_SUCCESS;
  const Value* found = FindValue(key, name, &error);
  if (!found) return error;
  const auto* text = std::get_if<std::string>(&found->data);
  if (!text) return ERROR_INVALID_DATA;
  *value = *text;
  return ERROR_SUCCESS;
}

DWORD HiveEdit::GetDword(std::string_view key, std::string_view name, std::uint32_t* value) const {
  if (!value) return ERROR_INVALID_PARAMETER;
  DWORD error = ERROR_SUCCESS;
  const Value* found = FindValue(key, name, &error);
  if (!found) return error;
  const auto* number = std::get_if<std::uint32_t>(&found->data);
  if (!number) return ERROR_INVALID_DATA;
  *value = *number;
  return ERROR_SUCCESS;
}

DWORD HiveEdit::DeleteValue(std::string_view key, std::string_view name) {
  Key* found = Find(key);
  if (!found || found->values.erase(FoldCase(name)) == 0) return ERROR_FILE_NOT_FOUND;
  modified_ = true;
  return ERROR_SUCCESS;
}

}  // namespace registry
