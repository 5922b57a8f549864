// The commands of TelvaneRegister: run a plug-in's own registration entry points, and list
// what is registered.
#pragma once

#include <filesystem>
#include <iosfwd>

enum class RegisterAction { Register, Unregister };

/// Loads `library` and calls its DllRegisterServer or DllUnregisterServer, reporting on
/// `out` and `err`. Returns the process exit code: 0 done, 1 failed.
int RunRegistration(const std::filesystem::path& library, RegisterAction action, std::ostream& out,
                    std::ostream& err);

/// Prints one line per registered agent and action. Returns the exit code (always 0).
int ListComponents(std::ostream& out);
