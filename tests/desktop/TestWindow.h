// A client window of a separate process on the test desktop, with the application id, class,
// pid and size a test chooses. The window is mapped (and asked to become active) before the
// constructor returns; it goes away with the object.
//
//   TestWindow editor({.gtkApplicationId = "code", .pid = 4242});
//   ASSERT_TRUE(editor.id()) << "the test window did not map";
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

#include "tests/desktop/DesktopProcess.h"

namespace KivoTest {

class TestWindow {
 public:
  struct Options {
    std::string gtkApplicationId{};  // _GTK_APPLICATION_ID; not set when empty
    std::string kdeDesktopFile{};    // _KDE_NET_WM_DESKTOP_FILE; not set when empty
    std::string wmClass{};           // the class of WM_CLASS (instance "kivo-test"); empty: none
    std::optional<pid_t> pid{};      // _NET_WM_PID; none: the property is not set
    int width = 400;
    int height = 300;
    bool activate = true;     // ask the window manager to make it the active window
    bool fullScreen = false;  // mapped with _NET_WM_STATE_FULLSCREEN
  };

  // Seen on loaded machines: now and then openbox never maps a window it was asked to, while a
  // second program asking for the same window is served at once. So a window that is not mapped
  // within kAttemptDeadline is asked for again, up to kAttempts times.
  static constexpr int kAttempts = 3;
  static constexpr std::chrono::milliseconds kAttemptDeadline = std::chrono::seconds(15);

  explicit TestWindow(const Options& options);

  // The X id of the mapped client window; absent when the program did not map one in time.
  std::optional<unsigned long> id() const { return id_; }
  // The pid of the program that owns the window (not necessarily its _NET_WM_PID).
  pid_t processId() const { return process_->pid(); }

  // Asks the window manager to take the window out of full screen; returns at once.
  void leaveFullScreen();

  // Destroys the window by ending its program with SIGKILL: no tidy unmapping.
  void kill() { process_->kill(); }

 private:
  std::unique_ptr<DesktopProcess> process_;
  std::optional<unsigned long> id_;
};

}  // namespace KivoTest
