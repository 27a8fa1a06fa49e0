// A tray host for tests: there from the start unless the test says otherwise; come() and go()
// switch it and tell the watcher, as a tray host starting or ending would. It shows walk frames
// on the icon's window itself only when told to, and then keeps the frames it was given.
//
//   FakeTrayHost host;
//   host.go();  // the tray's walk pauses
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "KivoApp/shell/core/TrayHost.h"

namespace KivoTest {

class FakeTrayHost final : public KivoApp::TrayHost {
 public:
  bool present = true;
  bool drawsItsWindow = false;         // an XEmbed tray whose icon window the pet draws
  std::vector<std::size_t> framesPut;  // the walk frames put on that window, in order

  bool available() override { return present; }
  void watch(std::function<void()> changed) override { changed_ = std::move(changed); }
  bool showWalkFrame(std::size_t frame) override {
    if (drawsItsWindow) {
      framesPut.push_back(frame);
    }
    return drawsItsWindow;
  }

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
