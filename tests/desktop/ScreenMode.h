// A resolution of the test desktop's one screen that lasts as long as the object: Xvfb knows
// only the size it started with, so the mode is made here on a connection of its own (the X
// server drops a client's modes when the client goes), set on the screen's output and the
// screen resized to it; at the end the screen gets its first size back. The X server must
// have started at least as large (TestDesktop's default 1920 x 1080 is).
//
//   ScreenMode smaller(1600, 900);
//   ASSERT_TRUE(smaller.applied());
#pragma once

#include <memory>

namespace KivoTest {

class ScreenMode {
 public:
  // On $DISPLAY.
  ScreenMode(int width, int height);
  ~ScreenMode();
  ScreenMode(const ScreenMode&) = delete;
  ScreenMode& operator=(const ScreenMode&) = delete;

  // True when the screen has the size now.
  bool applied() const { return applied_; }

 private:
  struct Connection;
  std::unique_ptr<Connection> x_;
  bool applied_ = false;
};

}  // namespace KivoTest
