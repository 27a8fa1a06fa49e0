// A tray host for tests: there from the start unless the test says otherwise; come() and go()
// switch it and tell the watcher, as a tray host starting or ending would. It shows walk frames
// on the icon's window itself only when told to, and then keeps the frames it was given; told
// so, it takes frames ahead as a display server that times them would.
//
//   FakeTrayHost host;
//   host.go();  // the tray's walk pauses
#pragma once

#include <chrono>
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
  bool timesFrames = false;            // ... on a display server that shows frames in their turn
  std::vector<std::size_t> framesPut;  // the first walk frame of each put on that window
  int stops = 0;                       // stopWalk() calls

  bool available() override { return present; }
  void watch(std::function<void()> changed) override { changed_ = std::move(changed); }
  std::size_t showWalkFrames(std::size_t frame, std::size_t /*cycle*/, std::size_t ahead,
                             std::chrono::milliseconds /*interval*/) override {
    if (!drawsItsWindow) {
      return 0;
    }
    framesPut.push_back(frame);
    return timesFrames ? ahead : 1;
  }
  void stopWalk() override { ++stops; }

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
