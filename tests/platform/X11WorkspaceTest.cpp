/*
 * Runs X11Workspace against a real X server and window manager: TestWindow opens application
 * windows, RawClient overwrites properties behind their back, and the workspace is queried for
 * what it makes of both. The server, the window manager and the workspace each have a connection
 * of their own, so a change shows up only after a delay and most expectations are polled through
 * waitUntil. The fixture's tests share one desktop, and so also its root window properties. Tests
 * that set monitors or stop the server start a desktop of their own.
 */
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/platform/InputActivity.h"
#include "KivoApp/platform/X11Workspace.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/TestWindow.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/support/model/LogRecorder.h"

// Xlib's macros stay below every other include.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace KivoApp {
namespace {

using KivoTest::TestDesktop;
using KivoTest::TestWindow;
using KivoTest::waitUntil;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// Upper bound for one wait on the window manager or the server; a wait that runs into it fails its
// test.
constexpr std::chrono::milliseconds kDeadline = std::chrono::seconds(10);

// A connection of the test's own that writes raw properties, as a misbehaving client would.
class RawClient {
 public:
  // A null name makes Xlib take the display from the DISPLAY variable, so the desktop has to be
  // running before a client is made. The other methods use the connection without checking it;
  // only the destructor allows for an open that failed.
  RawClient() : display_(XOpenDisplay(nullptr)) {}
  ~RawClient() {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }
  // The destructor closes the connection, so a copy would close the same display twice.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // False creates an atom the server does not know yet, so the result can be used even if no other
  // client has named it.
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  // Format 8: the count is in bytes and comes from the string's length, so NULs inside the value
  // are written too and no terminator is added.
  void setBytes(Window window, const char* property, Atom type, const std::string& bytes) {
    XChangeProperty(display_, window, atom(property), type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    // Waits until the server has handled the change, so a query made after this call cannot
    // overtake it.
    XSync(display_, False);
  }

  // Format 32 items are handed to Xlib as C longs, even where a long has 64 bits, and the count is
  // in items, not bytes. A vector of int32_t would be misread.
  void setLongs(Window window, const char* property, Atom type, const std::vector<long>& items) {
    XChangeProperty(display_, window, atom(property), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()),
                    static_cast<int>(items.size()));
    XSync(display_, False);
  }

  Window root() const { return DefaultRootWindow(display_); }
  Display* display() const { return display_; }

 private:
  Display* display_;
};

class X11WorkspaceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Started once for the suite rather than per test. Whatever a test leaves on the root window
    // is there for the next one.
    desktop_ = std::make_unique<TestDesktop>(
        TestDesktop::Options{.compositor = false, .sessionBus = false, .sound = false});
  }
  static void TearDownTestSuite() { desktop_.reset(); }

  // Checked here and not in SetUpTestSuite, so that each test stops with the reason before it
  // touches a desktop that did not start.
  void SetUp() override { ASSERT_TRUE(desktop_->ready()) << desktop_->failure(); }

  // Waits until the workspace lists `id` as running (or, with `running` false, no longer).
  bool waitRunning(X11Workspace& workspace, const std::string& id, bool running = true) {
    // Asks the workspace anew on each poll; comparing with `running` lets one helper wait for an
    // id to appear or to vanish.
    return waitUntil(kDeadline,
                     [&] { return workspace.runningApplicationIds().contains(id) == running; });
  }

  static std::unique_ptr<TestDesktop> desktop_;
  KivoTest::LogRecorder log;
};

std::unique_ptr<TestDesktop> X11WorkspaceTest::desktop_;

// The rows go down the order of precedence: the GTK id wins over both others, the KDE desktop file
// over the class, and the class serves when neither is set. A ".desktop" ending is dropped, so
// "org.kde.konsole.desktop" gives "org.kde.konsole", while "org.kde.kate" stays as it is.
TEST_F(X11WorkspaceTest, ApplicationIdIsTheDesktopFileIdElseTheClass) {
  const struct {
    TestWindow::Options window;
    std::string expected;
  } cases[] = {
      {{.gtkApplicationId = "org.gnome.Rhythmbox3",
        .kdeDesktopFile = "other",
        .wmClass = "Rhythmbox"},
       "org.gnome.Rhythmbox3"},
      {{.kdeDesktopFile = "org.kde.konsole.desktop", .wmClass = "konsole"}, "org.kde.konsole"},
      {{.kdeDesktopFile = "org.kde.kate", .wmClass = "kate"}, "org.kde.kate"},
      {{.wmClass = "Code"}, "Code"},
  };
  // One workspace serves all rows, so it also has to follow windows that come and go: each row's
  // window is destroyed before the next opens.
  X11Workspace workspace(log.log(), 1.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TestWindow window(c.window);
    ASSERT_TRUE(window.id());
    ASSERT_TRUE(waitRunning(workspace, c.expected));
    EXPECT_EQ(workspace.frontmostApplication().appId, c.expected);
  }
}

TEST_F(X11WorkspaceTest, FrontmostFollowsTheActiveWindowAndItsPid) {
  X11Workspace workspace(log.log(), 1.0);
  TestWindow editor({.gtkApplicationId = "code", .pid = 4242});
  ASSERT_TRUE(editor.id());
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return workspace.frontmostApplication() == FrontmostApplication{"code", 4242};
  }));
  // A missing pid reads as -1, and the class still names the application.
  TestWindow terminal({.wmClass = "XTerm"});  // no _NET_WM_PID
  ASSERT_TRUE(terminal.id());
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return workspace.frontmostApplication() == FrontmostApplication{"XTerm", -1};
  }));
  // Losing the focus does not end an application: the editor is still listed behind the terminal.
  EXPECT_THAT(workspace.runningApplicationIds(), Contains("code"));
  terminal.kill();
  ASSERT_TRUE(waitRunning(workspace, "XTerm", false));
}

TEST_F(X11WorkspaceTest, UnchangedWindowsAreNotReadAgain) {
  X11Workspace workspace(log.log(), 1.0);
  std::vector<std::unique_ptr<TestWindow>> windows;
  for (int i = 0; i < 5; ++i) {
    // The windows are not activated; the test needs them listed, not in front.
    windows.push_back(std::make_unique<TestWindow>(TestWindow::Options{
        .gtkApplicationId = "app" + std::to_string(i), .pid = 100 + i, .activate = false}));
    ASSERT_TRUE(windows.back()->id());
  }
  ASSERT_TRUE(waitRunning(workspace, "app4"));
  // The window manager may still be writing the last window's properties; wait until a query
  // finds nothing new.
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    // The counter is compared across both queries, since either may read properties. Equal values
    // mean that everything they needed was already known.
    const uint64_t before = workspace.propertyReads();
    workspace.runningApplicationIds();
    workspace.frontmostApplication();
    return workspace.propertyReads() == before;
  }));
  const uint64_t warm = workspace.propertyReads();
  workspace.runningApplicationIds();
  workspace.frontmostApplication();
  EXPECT_EQ(workspace.propertyReads(), warm) << "a query over unchanged windows reads nothing";

  RawClient client;
  // Index 2 is the window opened as "app2", so that id has to disappear once "renamed" is listed.
  client.setBytes(*windows[2]->id(), "_GTK_APPLICATION_ID", client.atom("UTF8_STRING"), "renamed");
  ASSERT_TRUE(waitRunning(workspace, "renamed"));
  EXPECT_THAT(workspace.runningApplicationIds(), Not(Contains("app2")));
  // The difference covers every query since `warm`, including the polls inside waitRunning, so
  // repeated polling must not add reads for the four untouched windows.
  EXPECT_LE(workspace.propertyReads() - warm, 8U) << "only the changed window is read again";
}

TEST_F(X11WorkspaceTest, PropertiesOfTheWrongShapeReadAsAbsent) {
  RawClient client;
  // 70 * 1024 = 71680 bytes, above the 65536 of the limit.
  const std::string overlong(70 * 1024, 'x');
  // Each row spoils one property of a window that starts with class "Fallback" and pid 77. A
  // rejected id therefore shows as "Fallback" with the pid intact, and a rejected pid as -1 with
  // the id intact. The WM_CLASS row is the one still accepted: its explicit length of 8 keeps the
  // NUL between "inst" and "Cls" but leaves out the closing one, and "Cls" is read all the same.
  const struct {
    const char* name;
    std::function<void(Window)> write;
    std::string expectedId;
    int32_t expectedPid;
  } cases[] = {
      {"an id of format 32",
       [&](Window w) {
         client.setLongs(w, "_GTK_APPLICATION_ID", XA_STRING, {1, 2});
       },
       "Fallback", 77},
      {"an id longer than 64 KiB",
       [&](Window w) {
         client.setBytes(w, "_GTK_APPLICATION_ID", client.atom("UTF8_STRING"), overlong);
       },
       "Fallback", 77},
      {"WM_CLASS without its last NUL",
       [&](Window w) { client.setBytes(w, "WM_CLASS", XA_STRING, std::string("inst\0Cls", 8)); },
       "Cls", 77},
      {"a pid of type STRING", [&](Window w) { client.setLongs(w, "_NET_WM_PID", XA_STRING, {9}); },
       "Fallback", -1},
      {"a pid of format 8",
       [&](Window w) { client.setBytes(w, "_NET_WM_PID", XA_CARDINAL, "\x09\0\0\0"); }, "Fallback",
       -1},
      {"a pid of 0", [&](Window w) { client.setLongs(w, "_NET_WM_PID", XA_CARDINAL, {0}); },
       "Fallback", -1},
      {"a pid beyond 32 bits signed",
       [&](Window w) { client.setLongs(w, "_NET_WM_PID", XA_CARDINAL, {0xFFFFFFFFL}); }, "Fallback",
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow window({.wmClass = "Fallback", .pid = 77});
    ASSERT_TRUE(window.id());
    c.write(*window.id());
    // Made after the write, so it holds no earlier, valid value of the property. The wait below is
    // still needed, as the window may not be the active one yet.
    X11Workspace workspace(log.log(), 1.0);
    ASSERT_TRUE(waitUntil(kDeadline, [&] {
      return workspace.frontmostApplication() == FrontmostApplication{c.expectedId, c.expectedPid};
    })) << workspace.frontmostApplication().appId;
  }
}

TEST_F(X11WorkspaceTest, WindowsGoneOrOverlongListsEndNothing) {
  RawClient client;
  X11Workspace workspace(log.log(), 1.0);
  TestWindow window({.gtkApplicationId = "still-here", .pid = 55});
  ASSERT_TRUE(window.id());
  ASSERT_TRUE(waitRunning(workspace, "still-here"));
  // A list naming windows that no longer exist, as after a window closed between two reads.
  const Window gone = XCreateSimpleWindow(client.display(), client.root(), 0, 0, 10, 10, 0, 0, 0);
  // Creating and destroying a window yields an id that was real but no longer names anything. Both
  // requests are sent ahead of the property write below, so the window is gone before the list
  // mentions it.
  XDestroyWindow(client.display(), gone);
  // Replaces the list the window manager keeps. The dead id comes first, so the live window is
  // found only if the failed lookup does not end the walk.
  client.setLongs(client.root(), "_NET_CLIENT_LIST", XA_WINDOW,
                  {static_cast<long>(gone), static_cast<long>(*window.id())});
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return workspace.runningApplicationIds() == std::set<std::string>{"still-here"};
  }));
  EXPECT_THAT(workspace.windowsOf(55), Not(IsEmpty()));

  // One entry more than the cap, the shortest list that exceeds it.
  std::vector<long> overlong(X11Workspace::kMaxClientWindows + 1, static_cast<long>(gone));
  client.setLongs(client.root(), "_NET_CLIENT_LIST", XA_WINDOW, overlong);
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return workspace.runningApplicationIds().empty(); }))
      << "a list beyond the cap is not read";
  // Windows that vanish are ordinary, so neither list may leave a line in the log.
  EXPECT_THAT(log.messages(), IsEmpty());
}

// Of the four windows only `main` qualifies: `dialog` has another type, `hidden` is iconified and
// `unnamed` has no pid. Their widths differ widely, so the size alone tells which window was
// returned.
TEST_F(X11WorkspaceTest, WindowsOfAPidAreItsVisibleNormalWindowsWithTheirFrames) {
  RawClient client;
  X11Workspace workspace(log.log(), 1.0);
  X11Workspace doubled(log.log(), 2.0);
  TestWindow main({.gtkApplicationId = "mpv", .pid = 300, .width = 640, .height = 480});
  TestWindow dialog({.gtkApplicationId = "mpv", .pid = 300, .width = 900, .height = 700});
  TestWindow hidden({.gtkApplicationId = "mpv", .pid = 300, .width = 1000, .height = 800});
  TestWindow unnamed({.gtkApplicationId = "mpv", .width = 500, .height = 400});
  ASSERT_TRUE(main.id() && dialog.id() && hidden.id() && unnamed.id());
  client.setLongs(*dialog.id(), "_NET_WM_WINDOW_TYPE", XA_ATOM,
                  {static_cast<long>(client.atom("_NET_WM_WINDOW_TYPE_DIALOG"))});
  // Only asks the window manager to iconify, which happens later; hence the poll for a single
  // remaining window.
  XIconifyWindow(client.display(), *hidden.id(), DefaultScreen(client.display()));
  XSync(client.display(), False);

  std::vector<WindowSize> sizes;
  ASSERT_TRUE(waitUntil(kDeadline,
                        [&] {
                          sizes = workspace.windowsOf(300);
                          return sizes.size() == 1;
                        }))
      << sizes.size() << " windows";
  EXPECT_GT(sizes[0].width, 640) << "the frame is included";
  EXPECT_GT(sizes[0].height, 480);
  // Above 640 the frame is counted, and below 700 the window cannot be the dialog, which is 900
  // wide.
  EXPECT_LT(sizes[0].width, 700);
  ASSERT_EQ(doubled.windowsOf(300).size(), 1U);
  // A scale of 2.0 halves the pixel sizes, frame included.
  EXPECT_EQ(doubled.windowsOf(300)[0].width, sizes[0].width / 2);
  // -1 is also what a missing pid reads as, so a plain comparison would return `unnamed` here.
  EXPECT_THAT(workspace.windowsOf(-1), IsEmpty()) << "a window without a pid matches none";
  ASSERT_EQ(workspace.screenSizes().size(), 1U);
  EXPECT_EQ(workspace.screenSizes()[0], (WindowSize{1920, 1080}));
}

// Each case on a desktop of its own: monitors set here would change the other tests' screen.
TEST(X11WorkspaceScreens, AreTheMonitorsPrimaryFirstElseTheRootWindow) {
  // In the last row the monitors split the 1920 pixels into 1280 on the left and 640 on the right.
  // The star marks the right one as primary, so it is expected first although it starts at x =
  // 1280. The inner quotes keep the shell from expanding that star.
  const struct {
    const char* name;
    bool randr;
    std::vector<std::string> monitors;  // xrandr --setmonitor arguments
    std::vector<WindowSize> expected;
  } cases[] = {
      {"no monitor set", true, {}, {{1920, 1080}}},
      {"no RandR", false, {}, {{1920, 1080}}},
      {"two monitors, the right one primary",
       true,
       {"left 1280/339x1080/286+0+0 screen", "'*right' 640/169x1080/286+1280+0 none"},
       {{640, 1080}, {1280, 1080}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDesktop desktop(
        {.compositor = false, .sessionBus = false, .sound = false, .randr = c.randr});
    ASSERT_TRUE(desktop.ready()) << desktop.failure();
    for (const std::string& monitor : c.monitors) {
      ASSERT_EQ(std::system(("xrandr --setmonitor " + monitor).c_str()), 0) << monitor;
    }
    KivoTest::LogRecorder log;
    X11Workspace workspace(log.log(), 1.0);
    X11Workspace doubled(log.log(), 2.0);
    std::vector<WindowSize> sizes;
    EXPECT_TRUE(waitUntil(kDeadline,
                          [&] {
                            sizes = workspace.screenSizes();
                            return sizes == c.expected;
                          }))
        << sizes.size() << " screens, the first " << (sizes.empty() ? 0 : sizes[0].width)
        << " wide";
    std::vector<WindowSize> halved;
    // Scaling keeps the order: 640 x 1080 and 1280 x 1080 become 320 x 540 and 640 x 540.
    for (const WindowSize& size : c.expected) {
      halved.push_back({.width = size.width / 2, .height = size.height / 2});
    }
    EXPECT_EQ(doubled.screenSizes(), halved);
  }
}

// By default Xlib ends the process when its connection breaks, so getting past the stop is part of
// what is tested. From then on each query gives its empty or unknown answer.
TEST(X11WorkspaceServerGone, AStoppedXServerEndsOnlyTheServices) {
  TestDesktop desktop({.compositor = false, .sessionBus = false, .sound = false});
  ASSERT_TRUE(desktop.ready()) << desktop.failure();
  KivoTest::LogRecorder log;
  X11Workspace workspace(log.log(), 1.0);
  InputActivity idle(log.log());
  TestWindow window({.gtkApplicationId = "code", .pid = 9});
  ASSERT_TRUE(window.id());
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return workspace.frontmostApplication().pid == 9; }));
  // The idle time is known while the server runs, so the unknown value below can only come from
  // losing it.
  EXPECT_LT(idle.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);

  desktop.stopXServer();
  // The first round may be the one that discovers the loss; the later ones query connections
  // already known to be lost.
  for (int query = 0; query < 3; ++query) {
    EXPECT_EQ(workspace.frontmostApplication(), FrontmostApplication{});
    EXPECT_THAT(workspace.runningApplicationIds(), IsEmpty());
    EXPECT_THAT(workspace.windowsOf(9), IsEmpty());
    EXPECT_EQ(idle.idleSeconds(), IdleTimeSource::kUnknownIdleSeconds);
  }
  // One line per service despite three rounds: the loss is logged once. The workspace comes first
  // because the loop asks it first.
  EXPECT_THAT(log.messages(),
              ElementsAre("INFO X display connection lost: context awareness sees no applications",
                          "INFO X display connection lost: idle time reads as a user away"));
}

}  // namespace
}  // namespace KivoApp
