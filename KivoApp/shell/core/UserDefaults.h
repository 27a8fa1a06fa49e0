// The user's settings that outlive the process. The application keeps them with QSettings in the
// XDG config folder; tests give a fake.
//
//   if (!defaults.boolForKey(UserDefaults::kLaunchAtLoginAskedKey)) ask();
#pragma once

#include <string_view>

namespace KivoApp {

// Main thread only.
class UserDefaults {
 public:
  // Set once the first-run launch-at-login question was asked or the tray's switch was used.
  static constexpr std::string_view kLaunchAtLoginAskedKey = "kivo.launchAtLogin.asked";

  virtual ~UserDefaults() = default;

  // A missing key reads false.
  virtual bool boolForKey(std::string_view key) const = 0;
  // Stored before the call returns, so another process reads it at once.
  virtual void setBool(std::string_view key, bool value) = 0;
};

}  // namespace KivoApp
