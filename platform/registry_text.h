// The text form of a hive file, in the style of a registry export:
//   [HKEY_LOCAL_MACHINE\Software\ZERODOR]
//   @="default value"
//   "Name"="text with \"quotes\", \\ and \n"
//   "Count"=dword:0000001e
// Sections are separated by blank lines; lines starting with ';' are comments.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/registry_hive.h"

namespace registry {

/// A root name a hive file's sections may start with, and the key below the hive's root it
/// stands for ("HKEY_CLASSES_ROOT" is "Software\\Classes" of the machine hive).
struct RootName {
  std::string_view name;
  std::string_view base;
};

/// The longest line ParseHiveText reads; a longer one is skipped unread, so a hostile file
/// cannot make one line cost more than this.
constexpr std::size_t kMaxHiveLine = 64 * 1024;

/// Reads the keys of a hive file. Sections under a root not in `roots`, sections deeper than
/// kMaxKeyDepth, lines longer than kMaxHiveLine and lines that do not parse are skipped, so a
/// damaged hand edit loses only its own lines.
KeyMap ParseHiveText(std::string_view text, std::span<const RootName> roots);

/// Whether `text` has a line longer than kMaxHiveLine, which ParseHiveText would skip.
bool HasOverlongLine(std::string_view text);

/// Writes every key (those without values too; the root only when it has values) with its
/// values in name order, under the root name `root`, after a comment line.
std::string FormatHiveText(const KeyMap& keys, std::string_view root);

}  // namespace registry
