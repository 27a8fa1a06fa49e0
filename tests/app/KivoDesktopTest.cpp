// The installed program on a real X desktop (Xvfb, openbox, xcompmgr, a session bus): the cat
// stands 24 pixels inside the screen's lower right corner on a transparent window and goes back
// into the corner of a screen made smaller under it, a second start ends at once, SIGTERM plays
// the farewell and ends with status 0, and without a display the program says so in one line.
// Screenshots stay under the build folder.
#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/PetHome.h"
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

class KivoDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<TestDesktop>(
        TestDesktop::Options{.compositor = true, .sessionBus = true, .sound = false});
    ASSERT_TRUE(desktop_->ready()) << desktop_->failure();
    home_ = std::make_unique<PetHome>(desktop_->logFolder() / "home");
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
    desktop_.reset();
  }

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

  std::unique_ptr<TestDesktop> desktop_;
  std::unique_ptr<PetHome> home_;
  std::unique_ptr<DesktopProcess> kivo_;
};

bool sameColour(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
         std::abs(a.blue() - b.blue()) < 8;
}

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
        if (!sameColour(image.pixelColor(g.x + g.width / 2 + dx, g.y + g.height - 151 - dy),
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

}  // namespace
}  // namespace KivoTest
