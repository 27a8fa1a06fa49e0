// Sets or unsets one environment variable for the life of the object and puts the previous
// value back afterwards, so a test can isolate KIVO_LOG_FILE, DISPLAY or a bus address.
//
//   ScopedEnvironment display("DISPLAY", std::nullopt);  // unset while the test runs
#pragma once

#include <optional>
#include <string>

namespace KivoTest {

class ScopedEnvironment {
 public:
  // `value` absent unsets the variable.
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // Changes the variable again; the value from before construction still comes back at the end.
  void set(const std::optional<std::string>& value) const;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace KivoTest
