// The "init-db" command line: options, passwords, and what it tells the administrator.
#pragma once

#include <ostream>
#include <string>
#include <vector>

/// Shown for "TelvaneGateway init-db --help" and after a usage error.
extern const std::string kInitDbUsage;

/// Runs "init-db" with `args` (the words after the command name). Exit codes: 0 created or
/// already current, 1 failed, 2 wrong usage.
int RunInitDbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
