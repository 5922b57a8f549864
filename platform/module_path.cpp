#include "platform/module_path.h"

#include <dlfcn.h>

#include <system_error>

std::filesystem::path ModulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  auto resolved = std::filesystem::canonical(info.dli_fname, ec);
  // The main program reports the name it was started by; /proc knows its real file.
  if (ec) return ProgramPath();
  return resolved;
}

std::filesystem::path ProgramPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : path;
}
