// The administration commands of TelvaneGateway for servers without a desktop: adding a
// device or a user, setting a service parameter, listing the devices and the queue.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

/// Usage lines of the administration commands, for the program's help.
extern const std::string kAdminUsage;

/// Whether `command` is one of add-device, add-user, set-param, list-devices, list-queue.
bool IsAdminCommand(std::string_view command);

/// Runs administration command `command` with `args` (the words after it) on the data source
/// of --dsn (default "Telvane3"). Exit codes: 0 done, 1 failed (the reason on `err`), 2 wrong
/// usage (an option the command does not take among them).
int RunAdminCommand(std::string_view command, const std::vector<std::string>& args,
                    std::ostream& out, std::ostream& err);
