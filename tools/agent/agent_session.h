// Drives one agent through the component layer: create it by class, connect it with its
// configuration, run the requested calls in order, disconnect.
#pragma once

#include <iosfwd>

#include "tools/agent/agent_options.h"

/// Runs the command line's steps, printing each call's output on `out` and failures on
/// `err`. Returns the exit code: 0 when every call succeeded, 1 otherwise.
int RunAgentSession(const AgentCommandLine& line, std::ostream& out, std::ostream& err);
