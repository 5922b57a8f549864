// The exit codes the Telvane command-line programs share (TelvanePush keeps its own).
#pragma once

inline constexpr int kExitOk = 0;
/// The work could not be done; the reason is on standard error.
inline constexpr int kExitFailure = 1;
/// The command line was wrong; nothing was done.
inline constexpr int kExitUsage = 2;
