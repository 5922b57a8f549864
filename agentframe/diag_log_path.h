// Where an agent's diagnostics log goes: beside the agent's library, named like it with
// the extension "log", unless the machine registry value Software\ZERODOR\TELVANE.3
// "LogFolder" names another folder (for installations whose library folder is read-only).
#pragma once

#include <filesystem>

/// The log file of the agent library `module_file` (empty: the library this code is in).
std::filesystem::path DiagLogPath(const std::filesystem::path& module_file);
