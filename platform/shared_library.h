// Owner of one loaded shared library (a dlopen() handle).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class SharedLibrary {
 public:
  /// Loads `file` with all symbols resolved now and kept private to it. On failure gives
  /// nothing and, when `error` is not null, the loader's message.
  static std::optional<SharedLibrary> Open(const std::filesystem::path& file, std::string* error);

  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  /// Unloads the library unless it was leaked.
  ~SharedLibrary();

  /// The address of an exported symbol, or null when the library has none of that name.
  void* Symbol(const char* name) const;
  /// Keeps the library loaded for the rest of the process; this owner gives it up.
  void Leak();

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}

  void* handle_ = nullptr;
};
