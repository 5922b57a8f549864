// ExecCommand takes several device commands in one text: they are separated by ';' or by
// spaces (so a command cannot contain a space of its own).
#pragma once

#include <string_view>
#include <vector>

/// The non-empty pieces of `commands` between ';' and ' ' separators, in order.
std::vector<std::u16string_view> SplitCommands(std::u16string_view commands);
