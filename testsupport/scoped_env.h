// Sets an environment variable for one scope and restores the previous state after it.
#pragma once

#include <optional>
#include <string>

class ScopedEnv {
 public:
  /// Sets `name` to `value`; nullopt removes the variable for the scope.
  ScopedEnv(std::string name, std::optional<std::string> value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

/// Points both registry hives at files inside `folder` for the scope of a test.
class ScopedTestRegistry {
 public:
  explicit ScopedTestRegistry(const std::string& folder);

 private:
  ScopedEnv machine_;
  ScopedEnv user_;
};
