/*
 * Checks whether a pid file path can be used and prepares its folder. The refusal text names the
 * settings that change the path.
 */
#include "gateway/daemon/daemon_pid_file.h"

#include <unistd.h>

#include <system_error>

#include "platform/pid_file.h"

std::string PidFileRefusal(const std::filesystem::path& pid_file, const std::filesystem::path& config_file) {
  // The empty path is checked first, so the ownership check never reads a file for it.
  if (pid_file.empty()) {
    return "No folder for the pid file: set XDG_RUNTIME_DIR, or PidFile in the settings file " +
           config_file.string();
  }
  if (const auto owner = ReadPidFile(pid_file).foreign_owner) {
    return "The pid file " + pid_file.string() + " belongs to user id " + std::to_string(*owner) +
           ", not to this user (id " + std::to_string(::geteuid()) +
           "), and is not trusted: remove it, or set PidFile in the settings file " + config_file.string();
  }
  return {};
}

void CreatePidFileFolder(const std::filesystem::path& pid_file) {
  std::error_code ignored;  // a folder that cannot be made shows when the pid file is taken
  std::filesystem::create_directory(pid_file.parent_path(), ignored);
}
