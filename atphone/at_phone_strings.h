// The AT phone agent's string resources compiled into the plug-in (Russian); the English
// ones are in TelvaneModem.ENU beside it.
#pragma once

#include <cstdint>

#include "platform/string_table.h"

inline constexpr std::uint32_t kClassNameString = 101;
inline constexpr std::uint32_t kClassInfoString = 102;

/// The built-in (Russian) strings of TelvaneModem.
const StringTable& ATPhoneStrings();
