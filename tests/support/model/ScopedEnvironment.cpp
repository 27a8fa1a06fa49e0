/*
 * Sets or unsets one environment variable for the life of an object, then restores what was there;
 * an absent value means unset, so a new variable disappears again.
 */
#include "tests/support/model/ScopedEnvironment.h"

#include <cstdlib>

namespace KivoTest {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  if (const char* current = std::getenv(name_.c_str())) {
    previous_ = current;
  }
  set(value);
}

ScopedEnvironment::~ScopedEnvironment() {
  set(previous_);
}

void ScopedEnvironment::set(const std::optional<std::string>& value) const {
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace KivoTest
