// Reading a file the user named, never more than a fixed number of bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/hresult.h"

/// The start of a file: at most `limit` bytes, and whether the file holds more.
struct FileHead {
  std::string bytes;
  bool truncated = false;
};

/// Reads up to `limit` bytes of the file at `path` into `*head`. Returns S_OK or the system
/// error as a 0x8007xxxx code.
HRESULT ReadFileHead(const std::filesystem::path& path, std::size_t limit, FileHead* head);

/// True when `bytes` holds a zero byte, which no text file of this program contains.
bool LooksBinary(std::string_view bytes);
