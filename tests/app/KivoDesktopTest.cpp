// The installed program on a real X desktop (Xvfb, openbox, xcompmgr, a session bus): the cat
// stands 24 pixels inside the screen's lower right corner on a transparent window and goes back
// into the corner of a screen made smaller under it, a second start ends at once, SIGTERM and
// Ctrl+Q in an open menu (the cat's or the tray's, in a submenu too) play the farewell and end
// with status 0, Escape and the window's close button decline the first-run question, and
// without a display the program says so in one line. Screenshots stay under the build folder.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/PetHome.h"
#include "tests/app/PetWindows.h"
#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/ScreenMode.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {
namespace {

// Generous: the sanitizer build starts slowly on a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(60);
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kMargin = 24;
constexpr int kSmallerWidth = 1600;
constexpr int kSmallerHeight = 900;
constexpr const char* kAlreadyRunning = "kivo is already running for this user\n";
// The band under the cat kept for the control bar, in pixels at scale 1.
constexpr int kBarReserve = 151;
// How long a key or a click may take to show its effect before it is sent again: one sent
// before the pet's window holds the keyboard is lost.
constexpr auto kTakes = std::chrono::seconds(5);
constexpr const char* kQuitLine = "quit requested -> play portal farewell first";
constexpr const char* kDeclinedLine = "first-run launch-at-login declined";

bool sameColour(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
         std::abs(a.blue() - b.blue()) < 8;
}

class KivoDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<TestDesktop>(
        TestDesktop::Options{.compositor = true, .sessionBus = true, .sound = false});
    ASSERT_TRUE(desktop_->ready()) << desktop_->failure();
    home_ = std::make_unique<PetHome>(desktop_->logFolder() / "home");
    beforeStart();
    kivo_ = home_->start({KIVO_INSTALLED_PROGRAM}, "kivo-output.log");
    ASSERT_TRUE(waitUntil(kDeadline, [&] { return home_->logged("kivo ready"); }))
        << fileText(home_->log());
  }

  void TearDown() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::create_directories(KIVO_SCREENSHOTS);
    commandOutput("import -window root " + std::string(KIVO_SCREENSHOTS) + "/" + test->name() +
                  ".png");
    kivo_.reset();
    trayHost_.reset();
    desktop_.reset();
  }

  // What the desktop and the home hold before the pet starts.
  virtual void beforeStart() {}

  // The pet's window: the one visible window of the program's class.
  std::optional<WindowGeometry> petWindow() const {
    const std::string windows = commandOutput("xdotool search --onlyvisible --class kivo");
    const auto id = firstMatch(windows, "([0-9]+)");
    if (!id) {
      return std::nullopt;
    }
    return windowGeometry(*id);
  }

  QImage screen() const {
    const std::filesystem::path shot = desktop_->logFolder() / "screen.png";
    commandOutput("import -window root " + shot.string());
    return QImage(QString::fromStdString(shot.string()));
  }

  // A point on the cat: a drawn pixel above the band kept for the control bar.
  std::optional<QPoint> catPoint() const {
    const std::optional<WindowGeometry> window = petWindow();
    const QImage image = screen();
    if (!window || image.isNull()) {
      return std::nullopt;
    }
    const QColor background = image.pixelColor(5, 5);
    const QPoint feet(window->x + window->width / 2, window->y + window->height - kBarReserve);
    for (int dy = 20; dy < 90; dy += 4) {
      for (int dx = -40; dx < 40; dx += 2) {
        const QPoint p = feet + QPoint(dx, -dy);
        if (!sameColour(image.pixelColor(p), background)) {
          return p;
        }
      }
    }
    return std::nullopt;
  }

  std::unique_ptr<TestDesktop> desktop_;
  std::unique_ptr<PetHome> home_;
  std::unique_ptr<DesktopProcess> trayHost_;
  std::unique_ptr<DesktopProcess> kivo_;
};

TEST_F(KivoDesktopTest, TheCatStandsInTheLowerRightCornerOnATransparentWindow) {
  std::optional<WindowGeometry> window;
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    window = petWindow();
    return window && window->x + window->width == kScreenWidth - kMargin;
  })) << "no pet window at the right edge";
  EXPECT_EQ(window->y + window->height, kScreenHeight - kMargin);

  // Transparent: the window's corners show what the desktop shows far from it; the cat,
  // standing on the band kept for the control bar, is drawn.
  const WindowGeometry g = *window;
  const auto catDrawn = [&](const QImage& image) {
    const QColor background = image.pixelColor(5, 5);
    for (int dy = 20; dy < 90; dy += 4) {
      for (int dx = -40; dx < 40; dx += 2) {
        if (!sameColour(image.pixelColor(g.x + g.width / 2 + dx, g.y + g.height - kBarReserve - dy),
                        background)) {
          return true;
        }
      }
    }
    return false;
  };
  QImage image;
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    image = screen();
    return !image.isNull() && catDrawn(image);
  })) << "no cat on the screen";
  const QColor background = image.pixelColor(5, 5);
  for (const QPoint p :
       {QPoint(g.x + 2, g.y + 2), QPoint(g.x + g.width - 3, g.y + 2),
        QPoint(g.x + 2, g.y + g.height - 3), QPoint(g.x + g.width - 3, g.y + g.height - 3)}) {
    EXPECT_TRUE(sameColour(image.pixelColor(p), background))
        << p.x() << "," << p.y() << " " << image.pixelColor(p).name().toStdString();
  }
}

TEST_F(KivoDesktopTest, ACatLeftBeyondAScreenMadeSmallerComesBackIntoItsCorner) {
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    const auto window = petWindow();
    return window && window->x + window->width == kScreenWidth - kMargin;
  })) << "no pet window at the right edge";
  const ScreenMode smaller(kSmallerWidth, kSmallerHeight);
  ASSERT_TRUE(smaller.applied()) << "the X server did not take the smaller mode";
  std::optional<WindowGeometry> window;
  EXPECT_TRUE(waitUntil(kDeadline,
                        [&] {
                          window = petWindow();
                          return window && window->x + window->width == kSmallerWidth - kMargin &&
                                 window->y + window->height == kSmallerHeight - kMargin;
                        }))
      << "the window stays at " << (window ? window->x : -1) << ", " << (window ? window->y : -1);
}

TEST_F(KivoDesktopTest, ASecondStartEndsAtOnceAndSigtermEndsTheFirstAfterTheFarewell) {
  const std::unique_ptr<DesktopProcess> second =
      home_->start({KIVO_INSTALLED_PROGRAM}, "second-output.log");
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !second->running(); }));
  EXPECT_EQ(second->exitStatus(), 0);
  EXPECT_EQ(fileText(home_->folder() / "second-output.log"), kAlreadyRunning);
  EXPECT_TRUE(kivo_->running());

  kivo_->stop(kDeadline);
  EXPECT_EQ(kivo_->exitStatus(), 0) << fileText(home_->folder() / "kivo-output.log");
  const std::string lines = fileText(home_->log());
  const auto farewell = lines.find("] quit requested -> play portal farewell first\n");
  const auto shutdown = lines.find("] kivo shutting down\n");
  ASSERT_NE(farewell, std::string::npos) << lines;
  ASSERT_NE(shutdown, std::string::npos) << lines;
  EXPECT_LT(farewell, shutdown);
}

// How a person opens the pet's menu before pressing Ctrl+Q, which its quit item shows.
struct QuitKeyCase {
  std::string name;
  bool fromTray;   // the tray icon's menu (trayer runs); else the cat's right-click menu
  bool inSubmenu;  // with a category's submenu open from it
};

void PrintTo(const QuitKeyCase& c, std::ostream* out) {
  *out << c.name;
}

class KivoQuitKeyTest : public KivoDesktopTest, public testing::WithParamInterface<QuitKeyCase> {
 protected:
  void beforeStart() override {
    home_->answerFirstRunQuestion();  // no question in front of the menu
    if (GetParam().fromTray) {
      trayHost_ = startTrayHost(desktop_->logFolder());
    }
  }
};

TEST_P(KivoQuitKeyTest, ControlQInTheOpenMenuSaysGoodbyeAndEndsWithStatusZero) {
  const QuitKeyCase& c = GetParam();
  const pid_t pid = kivo_->pid();
  std::optional<QPoint> at;
  if (c.fromTray) {
    ASSERT_TRUE(waitUntil(kDeadline, [&] { return (at = trayIcon(pid)).has_value(); }))
        << "no icon in the tray";
  } else {
    // The cat takes the pointer once its window is the one under it.
    const std::string root =
        firstMatch(commandOutput("xwininfo -root -int"), "Window id: ([0-9]+)").value_or("");
    ASSERT_TRUE(waitUntil(kDeadline, [&] {
      at = catPoint();
      return at && windowUnderPointer(*at) != root;
    })) << "the cat does not take the pointer";
  }
  const std::optional<std::string> menu = openMenu(pid, *at, c.fromTray ? 1 : 3, kDeadline);
  ASSERT_TRUE(menu) << "no menu";
  commandOutput("xdotool mousemove 600 600");
  if (c.inSubmenu) {
    // The first category, then its submenu: one more window of the pet's.
    const std::size_t open = visibleWindowsOf(pid).size();
    ASSERT_TRUE(waitUntil(kDeadline, [&] {
      commandOutput("xdotool key Down Right");
      return waitUntil(kTakes, [&] { return visibleWindowsOf(pid).size() > open; });
    })) << "no submenu";
  }
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    commandOutput("xdotool key ctrl+q");
    return waitUntil(kTakes, [&] { return home_->logged(kQuitLine); });
  })) << fileText(home_->log());
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !kivo_->running(); }));
  EXPECT_EQ(kivo_->exitStatus(), 0) << fileText(home_->folder() / "kivo-output.log");
  const std::string lines = fileText(home_->log());
  const auto farewell = lines.find("] play portal farewell before quit\n");
  const auto shutdown = lines.find("] kivo shutting down\n");
  ASSERT_NE(farewell, std::string::npos) << lines;
  EXPECT_LT(lines.find(std::string("] ") + kQuitLine), farewell);
  EXPECT_LT(farewell, shutdown);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, KivoQuitKeyTest,
    testing::Values(QuitKeyCase{"CatMenu", false, false}, QuitKeyCase{"CatSubmenu", false, true},
                    QuitKeyCase{"TrayMenu", true, false}, QuitKeyCase{"TraySubmenu", true, true}),
    [](const testing::TestParamInfo<QuitKeyCase>& info) { return info.param.name; });

// How a person puts the first-run question away without choosing: Escape, or the window's close
// button (wmctrl asks the window manager to close the window, as that button does).
struct DismissCase {
  std::string name;
  std::string (*command)(const std::string& window);
};

void PrintTo(const DismissCase& c, std::ostream* out) {
  *out << c.name;
}

class KivoQuestionDismissTest : public KivoDesktopTest,
                                public testing::WithParamInterface<DismissCase> {};

TEST_P(KivoQuestionDismissTest, DismissingTheFirstRunQuestionDeclinesIt) {
  std::optional<std::string> dialog;
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return (dialog = dialogWindow()).has_value(); }))
      << "no window titled Kivo";
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    commandOutput(GetParam().command(*dialog));
    return waitUntil(kTakes, [&] { return home_->logged(kDeclinedLine); });
  })) << fileText(home_->log());
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return !dialogWindow(); })) << "the question stays";
  EXPECT_NE(fileText(home_->settingsFile()).find("kivo.launchAtLogin.asked=true"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(home_->autostartEntry()));
  EXPECT_EQ(fileText(home_->log()).find("first-run launch-at-login accepted"), std::string::npos);
  EXPECT_TRUE(kivo_->running());
}

INSTANTIATE_TEST_SUITE_P(Ways, KivoQuestionDismissTest,
                         testing::Values(DismissCase{"Escape",
                                                     [](const std::string& window) {
                                                       return "xdotool windowactivate --sync " +
                                                              window + " key Escape";
                                                     }},
                                         DismissCase{"CloseButton",
                                                     [](const std::string& window) {
                                                       return "wmctrl -i -c " + window;
                                                     }}),
                         [](const testing::TestParamInfo<DismissCase>& info) {
                           return info.param.name;
                         });

TEST(KivoWithoutDisplay, SaysSoInOneLineAndEndsWithStatusOne) {
  TempFolder folder;
  DesktopProcess kivo(
      {"env", "-u", "DISPLAY", "XDG_RUNTIME_DIR=" + folder.path().string(), KIVO_INSTALLED_PROGRAM},
      {.log = folder.path() / "output.log"});
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !kivo.running(); }));
  EXPECT_EQ(kivo.exitStatus(), 1);
  const std::string output = fileText(folder.path() / "output.log");
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  EXPECT_NE(output.find("X display"), std::string::npos) << output;
}

// Without a runtime folder there is no lock to take: the pet runs on unlocked and says so in an
// info line (no error of the pet's: nothing failed that the user could mend there).
TEST(KivoWithoutDisplay, WithoutARuntimeFolderTheLockIsSkippedWithAnInfoLine) {
  TempFolder folder;
  DesktopProcess kivo(
      {"env", "-u", "DISPLAY", "-u", "XDG_RUNTIME_DIR",
       "KIVO_LOG_FILE=" + (folder.path() / "kivo.log").string(), KIVO_INSTALLED_PROGRAM},
      {.log = folder.path() / "output.log"});
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return !kivo.running(); }));
  const std::string lines = fileText(folder.path() / "kivo.log");
  EXPECT_NE(lines.find(" [INFO] single-instance lock unavailable: "), std::string::npos) << lines;
  EXPECT_EQ(lines.find("[ERROR] single-instance"), std::string::npos) << lines;
}

}  // namespace
}  // namespace KivoTest
