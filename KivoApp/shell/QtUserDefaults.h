// The user's settings in an INI file in the XDG config folder (QSettings), for the application.
//
//   QtUserDefaults defaults(QtUserDefaults::defaultFile());
//   defaults.setBool(UserDefaults::kLaunchAtLoginAskedKey, true);
#pragma once

#include <QSettings>
#include <filesystem>

#include "KivoApp/shell/core/UserDefaults.h"

namespace KivoApp {

// Main thread only; create it after the QCoreApplication.
class QtUserDefaults final : public UserDefaults {
 public:
  // <XDG config folder>/kivo/kivo.conf, as Qt finds the folder ($XDG_CONFIG_HOME, else
  // ~/.config).
  static std::filesystem::path defaultFile();

  explicit QtUserDefaults(const std::filesystem::path& file);

  bool boolForKey(std::string_view key) const override;
  // Written to the file before it returns.
  void setBool(std::string_view key, bool value) override;

 private:
  mutable QSettings settings_;
};

}  // namespace KivoApp
