// The frontmost and running applications and the windows of a process, from the window
// manager's lists on an X display connection of its own (EWMH). An application's id is the
// desktop-file id its window carries, else its WM_CLASS class; its pid is _NET_WM_PID.
// Properties are cached per window and re-read only when the window reports a change.
//
//   X11Workspace workspace(Log::shared(), 1.0);
//   FrontmostApplication front = workspace.frontmostApplication();
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KivoApp/model/Log.h"
#include "KivoApp/shell/core/WindowListSource.h"
#include "KivoApp/shell/core/WorkspaceSource.h"

namespace KivoApp {

// Main thread only. Without a display, or once the X server has gone away (reported once in the
// log), every query answers "nothing in front, nothing running, no windows".
class X11Workspace final : public WorkspaceSource, public WindowListSource {
 public:
  // The most client windows taken from the window manager's list.
  static constexpr std::size_t kMaxClientWindows = 16384;

  // Opens $DISPLAY. `devicePixelsPerPoint` converts X geometry into the screens' logical points
  // (values that are not finite and above 0 count as 1).
  X11Workspace(Log& log, double devicePixelsPerPoint);
  ~X11Workspace() override;
  X11Workspace(const X11Workspace&) = delete;
  X11Workspace& operator=(const X11Workspace&) = delete;

  FrontmostApplication frontmostApplication() override;
  std::set<std::string> runningApplicationIds() override;
  std::vector<WindowSize> windowsOf(int32_t pid) override;
  std::vector<WindowSize> screenSizes() override;

  // Property reads sent to the server so far: a query over unchanged windows adds none.
  uint64_t propertyReads() const;

  // The application id of `wmClass` (a WM_CLASS value: instance NUL class, the last NUL
  // optional): its class, empty when it has none.
  static std::string classOf(const std::string& wmClass);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace KivoApp
