// User settings in memory for tests.
//
//   FakeUserDefaults defaults;
//   defaults.setBool(KivoApp::UserDefaults::kLaunchAtLoginAskedKey, true);
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "KivoApp/shell/core/UserDefaults.h"

namespace KivoTest {

class FakeUserDefaults final : public KivoApp::UserDefaults {
 public:
  std::map<std::string, bool, std::less<>> values;

  bool boolForKey(std::string_view key) const override {
    auto found = values.find(key);
    return found != values.end() && found->second;
  }
  void setBool(std::string_view key, bool value) override { values[std::string(key)] = value; }
};

}  // namespace KivoTest
