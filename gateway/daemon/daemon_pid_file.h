// Whether the daemon and its start, stop and status commands can use a pid file, and the
// line that tells the user why not.
#pragma once

#include <filesystem>
#include <string>

/// Why the pid file `pid_file` cannot be used: no file is named (the line names the two
/// settings that give one, XDG_RUNTIME_DIR and PidFile in `config_file`), or the file there
/// belongs to another user and is not trusted. Empty when it can be used.
std::string PidFileRefusal(const std::filesystem::path& pid_file, const std::filesystem::path& config_file);

/// Creates the pid file's folder when it is missing, one level only: /run/telvane for a root
/// daemon started without systemd, which otherwise makes it (RuntimeDirectory=).
void CreatePidFileFolder(const std::filesystem::path& pid_file);
