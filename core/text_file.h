// Whole-file reads and writes of raw bytes, with failures as result codes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/hresult.h"

/// Reads the whole file at `path` into `*out` (replaced only on success). Returns S_OK or
/// the system error as a 0x8007xxxx code.
HRESULT ReadFileBytes(const std::filesystem::path& path, std::string* out);

/// Creates or truncates the file at `path` and writes `bytes` as its whole content. Returns
/// S_OK or the system error as a 0x8007xxxx code.
HRESULT WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);
