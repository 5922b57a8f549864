/*
 * Owns one dlopen handle, move-only: Open loads a file or reports why it could not, Symbol
 * resolves names through dlsym, and the destructor or a move-assignment calls dlclose unless a
 * move or Leak has already nulled the handle.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <utility>

std::optional<SharedLibrary> SharedLibrary::Open(const std::filesystem::path& file, std::string* error) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      // dlerror can return null when the loader left no message, so the error then falls back to
      // naming the file.
      const char* message = ::dlerror();
      *error = message ? message : "cannot load " + file.string();
    }
    return std::nullopt;
  }
  return SharedLibrary(handle);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_) ::dlclose(handle_);
}

void* SharedLibrary::Symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

void SharedLibrary::Leak() { handle_ = nullptr; }
