// Where context awareness learns the on-screen windows of a process and the sizes of the
// screens, both in logical screen points. The X11 implementation reads the window manager's
// client list; tests give a fake.
//
//   bool covers = WindowGeometry::coversScreen(windows.windowsOf(pid), windows.screenSizes());
#pragma once

#include <cstdint>
#include <vector>

namespace KivoApp {

struct WindowSize {
  double width = 0;
  double height = 0;

  bool operator==(const WindowSize&) const = default;
};

// Main thread only. No query fails: a source that cannot tell answers an empty list.
class WindowListSource {
 public:
  virtual ~WindowListSource() = default;

  // The sizes, frame included, of the visible normal windows whose process id is `pid` on the
  // current desktop (or on all desktops), in window-list order.
  virtual std::vector<WindowSize> windowsOf(int32_t pid) = 0;

  // The size of every screen.
  virtual std::vector<WindowSize> screenSizes() = 0;
};

}  // namespace KivoApp
