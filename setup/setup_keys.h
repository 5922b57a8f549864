// Fixed values the configuration utility writes into and filters by.
#pragma once

#include <cstdint>

/// The one setup of the configuration database (SETUP_ID).
inline constexpr int32_t kSetupId = 1;
