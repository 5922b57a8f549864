// A file's whole content as bytes, for tests that check what a program wrote or plant what
// it will read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

/// The bytes of `file`; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& file);

/// Replaces the content of `file` with `text`, byte for byte.
void WriteFileText(const std::filesystem::path& file, std::string_view text);
