/*
 * Saves a variable's value, or its absence, before setting it, and the destructor restores that
 * state; ScopedTestRegistry aims both registry variables at files in one folder.
 */
#include "testsupport/scoped_env.h"

#include <stdlib.h>

#include <utility>

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied, since setenv may invalidate the getenv pointer.
  if (const char* old = getenv(name_.c_str())) previous_ = old;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (previous_)
    setenv(name_.c_str(), previous_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedTestRegistry::ScopedTestRegistry(const std::string& folder)
    : machine_("TELVANE_MACHINE_REGISTRY", folder + "/machine.reg"),
      user_("TELVANE_USER_REGISTRY", folder + "/user.reg") {}
