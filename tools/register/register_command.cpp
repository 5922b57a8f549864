/*
 * Registers or unregisters a plug-in by loading its shared library and calling the library's own
 * exported entry point, and also prints the registered components. RunRegistration works in a
 * fixed order: it checks the path, loads the library, looks up the symbol and calls it. It stops
 * at the first failure, writes a message to err and returns the failure exit code. CodeText turns
 * a failing result into readable text followed by its hex value.
 */
#include "tools/register/register_command.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "core/component_registration.h"
#include "platform/codepage.h"
#include "platform/exit_codes.h"
#include "platform/result_text.h"
#include "platform/shared_library.h"

namespace {

using EntryPoint = HRESULT (*)();

std::string CodeText(HRESULT code) {
  std::u16string text;
  LookupResultText(code, 0, &text);
  char hex[16];
  // Sixteen bytes hold "0x", eight hex digits and the terminator. The unsigned cast prints a
  // failing result's bit pattern rather than a negative number.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  return TerminalFromWide(text) + " (" + hex + ")";
}

}  // namespace

int RunRegistration(const std::filesystem::path& library, RegisterAction action, std::ostream& out,
                    std::ostream& err) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(library, ec);
  // One error code serves both filesystem calls. A directory or a nonexistent path fails the
  // regular-file check and gets the same message.
  if (ec || !std::filesystem::is_regular_file(file, ec)) {
    err << "TelvaneRegister: " << library.string() << ": no such library file\n";
    return kExitFailure;
  }
  std::string load_error;
  std::optional<SharedLibrary> module = SharedLibrary::Open(file, &load_error);
  if (!module) {
    err << "TelvaneRegister: cannot load " << file.string() << ": " << load_error << '\n';
    return kExitFailure;
  }
  const char* entry_name =
      action == RegisterAction::Register ? "DllRegisterServer" : "DllUnregisterServer";
  const auto entry = reinterpret_cast<EntryPoint>(module->Symbol(entry_name));
  if (!entry) {
    err << "TelvaneRegister: " << file.string() << " is not a Telvane plug-in (no " << entry_name
        << " entry point)\n";
    return kExitFailure;
  }
  const char* verb = action == RegisterAction::Register ? "registering" : "unregistering";
  if (const HRESULT result = entry(); FAILED(result)) {
    err << "TelvaneRegister: " << verb << " " << file.string() << " failed: " << CodeText(result)
        << '\n';
    return kExitFailure;
  }
  out << (action == RegisterAction::Register ? "Registered " : "Unregistered ") << file.string()
      << '\n';
  return kExitOk;
}

int ListComponents(std::ostream& out) {
  for (const RegisteredComponent& c : ListRegisteredComponents()) {
    // The trailing space pads "agent" to the width of "action" so the CLSID column lines up.
    const char* kind = c.kind == ComponentKind::Agent ? "agent " : "action";
    out << kind << "  " << c.clsid << "  " << c.display_name << '\n';
  }
  return kExitOk;
}
