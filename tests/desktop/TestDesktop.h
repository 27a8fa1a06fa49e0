// A private desktop for integration tests: an Xvfb server on a free display, openbox, optionally
// xcompmgr, a D-Bus session bus and a PulseAudio daemon with one null sink, each started here,
// waited for with a deadline and ended by its pid. While it lives, DISPLAY, XDG_RUNTIME_DIR,
// DBUS_SESSION_BUS_ADDRESS and PULSE_SERVER point at it; their earlier values come back after.
//
//   TestDesktop desktop({.compositor = false, .sound = true});
//   ASSERT_TRUE(desktop.ready()) << desktop.failure();
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/DesktopProcess.h"
#include "tests/support/model/ScopedEnvironment.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {

class TestDesktop {
 public:
  struct Options {
    bool compositor = false;  // xcompmgr, for translucent windows
    bool sessionBus = true;
    bool sound = true;  // PulseAudio with the null sink kNullSink as its default
    std::string screen = "1920x1080x24";
    bool randr = true;  // false: an X server without the RandR extension
  };

  static constexpr const char* kNullSink = "kivo_null";
  // How long each program may take to come up on a loaded machine.
  static constexpr std::chrono::milliseconds kStartDeadline = std::chrono::seconds(60);
  // Display numbers tried before the X server counts as not coming up.
  static constexpr int kDisplayAttempts = 3;

  explicit TestDesktop(const Options& options);
  // Ends every program it started, newest first.
  ~TestDesktop();
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  // True when everything asked for came up; otherwise failure() says what did not.
  bool ready() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }

  // ":N", the display of the Xvfb server.
  const std::string& display() const { return display_; }
  // The programs' output, one log file each, kept under the working folder for a reader.
  const std::filesystem::path& logFolder() const { return logFolder_; }

  // The sound server: started with the desktop when asked; a test may end it (politely or with
  // SIGKILL, leaving its socket behind) and start it again on the same socket.
  bool startSoundServer();
  void stopSoundServer();
  void killSoundServer();
  std::optional<pid_t> soundServerPid() const;

  // The X server's process, while there is one (for what it costs a benchmark).
  std::optional<pid_t> xServerPid() const;
  // Ends the X server under whatever is connected to it.
  void stopXServer();
  // Whether the X server still runs (false once stopXServer() has ended it).
  bool xServerRunning() { return xServer_ && xServer_->running(); }

  // The compositor: a test may end it and start it again; startCompositor() is true once the
  // new one owns the compositing selection.
  void stopCompositor();
  bool startCompositor();

  // Replaces the window manager by a new openbox (`openbox --replace`), true once it manages
  // the screen; the old one ends.
  bool replaceWindowManager();

  // The window _NET_ACTIVE_WINDOW names on the root window, read on a fresh connection; absent
  // without an X server or an active window.
  std::optional<unsigned long> activeWindow() const;

 private:
  std::optional<std::string> startXServer(const Options& options);
  std::optional<std::string> startSessionBus();
  std::optional<std::string> startWindowManager(bool replace = false);
  std::optional<std::string> compositorFailure();
  DesktopProcess::Options logged(const std::string& name, bool readyPipe = false) const;

  TempFolder runtime_;
  std::filesystem::path logFolder_;
  std::string display_;
  std::string failure_;
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
  std::unique_ptr<DesktopProcess> xServer_;
  std::unique_ptr<DesktopProcess> sessionBus_;
  std::unique_ptr<DesktopProcess> windowManager_;
  std::unique_ptr<DesktopProcess> compositor_;
  std::unique_ptr<DesktopProcess> soundServer_;
};

}  // namespace KivoTest
