// Where the running program and the loaded libraries live on disk; components find their
// satellite files beside themselves.
#pragma once

#include <filesystem>

/// The file of the shared library or program that contains `address`; empty if unknown.
std::filesystem::path ModulePathOf(const void* address);

/// The running program's file (empty if it cannot be read).
std::filesystem::path ProgramPath();
