// Reading and replacing hive files safely between processes: readers hold a shared flock
// on "<hive>.lock", writers an exclusive one while they re-read, change and atomically
// replace the file, so concurrent writers never lose each other's changes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hresult.h"

namespace registry {

/// The largest hive file read; a larger one is taken for damaged and never rewritten.
constexpr std::size_t kMaxHiveFile = 8 * 1024 * 1024;

/// Reads the text of a hive file into `*text`. A missing file reads as empty; a file that
/// exists but cannot be read, or is larger than kMaxHiveFile, gives ERROR_ACCESS_DENIED.
DWORD ReadHiveFile(const std::filesystem::path& hive, std::string* text);

/// Computes a hive file's new text from its current one. Returns the text to write, or
/// nothing to leave the file untouched; `*result` becomes UpdateHiveFile's answer.
using HiveUpdate = std::function<std::optional<std::string>(std::string_view current, DWORD* result)>;

/// Runs `update` on the current text under the exclusive lock and replaces the file with
/// the text it returns (temporary file, fsync, rename), creating the folder when missing.
/// The file keeps its permission bits; a new one gets 0644. Returns `update`'s result, or
/// ERROR_ACCESS_DENIED when the file cannot be read or written.
DWORD UpdateHiveFile(const std::filesystem::path& hive, const HiveUpdate& update);

}  // namespace registry
