/*
 * Derives an agent's diagnostics log path from its library path by replacing the extension with
 * ".log". When the local machine registry names a log folder, only the file name is kept and
 * placed in that folder.
 */
#include "agentframe/diag_log_path.h"

#include <string>

#include "platform/module_path.h"
#include "platform/registry.h"

namespace {

constexpr std::string_view kProductKey = "Software\\ZERODOR\\TELVANE.3";
constexpr std::string_view kLogFolderValue = "LogFolder";

// The configured log folder, or empty when none is set.
std::filesystem::path ConfiguredLogFolder() {
  std::string folder;
  if (registry::GetString(Hive::LocalMachine, kProductKey, kLogFolderValue, &folder) !=
      ERROR_SUCCESS)
    return {};
  return std::filesystem::path(folder);
}

}  // namespace

std::filesystem::path DiagLogPath(const std::filesystem::path& module_file) {
  // The address of this function locates the library that contains it.
  std::filesystem::path log = module_file.empty()
                                  ? ModulePathOf(reinterpret_cast<const void*>(&DiagLogPath))
                                  : module_file;
  log.replace_extension(".log");
  const std::filesystem::path folder = ConfiguredLogFolder();
  // For example, a library "agent.dll" with a configured folder gives that folder's "agent.log".
  return folder.empty() ? log : folder / log.filename();
}
