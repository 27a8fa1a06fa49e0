// A tray host for tests: there from the start unless the test says otherwise; come() and go()
// switch it and tell the watcher, as a tray host starting or ending would.
//
//   FakeTrayHost host;
//   host.go();  // the tray's walk pauses
#pragma once

#include <functional>
#include <utility>

#include "KivoApp/shell/core/TrayHost.h"

namespace KivoTest {

class FakeTrayHost final : public KivoApp::TrayHost {
 public:
  bool present = true;

  bool available() override { return present; }
  void watch(std::function<void()> changed) override { changed_ = std::move(changed); }

  void come() { set(true); }
  void go() { set(false); }

 private:
  void set(bool now) {
    present = now;
    if (changed_) {
      changed_();
    }
  }

  std::function<void()> changed_;
};

}  // namespace KivoTest
