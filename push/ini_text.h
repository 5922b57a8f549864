// Reading one value from the text of a Windows-style .ini file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The value of `key` in `[section]` of `text` (names compared without regard to case,
/// spaces around names and values trimmed, ';' and '#' lines are comments); nullopt when
/// the section or key is absent. The first occurrence wins.
std::optional<std::string> IniValue(std::string_view text, std::string_view section,
                                    std::string_view key);
