// The tray on a real X desktop: kivo-tray-harness under openbox with trayer as the tray host,
// seen through screenshots of the icon and driven with xdotool. Screenshots are kept under the
// build folder as <test>.png.
#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/TrayHost.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {
namespace {

// Generous: the sanitizer build starts slowly on a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(60);
// What the harness says when it has the X server show walk frames in their turn.
constexpr std::string_view kHandedOver = "walk frames shown in turn";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool shell(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

struct Place {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class TrayDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<TestDesktop>(
        TestDesktop::Options{.compositor = withCompositor(), .sessionBus = true, .sound = false});
    ASSERT_TRUE(desktop_->ready()) << desktop_->failure();
    harnessLog_ = desktop_->logFolder() / "tray-harness.log";
  }

  // Whether the desktop runs a compositing manager; none unless a test asks for one.
  virtual bool withCompositor() const { return false; }

  void TearDown() override {
    const std::filesystem::path shots = KIVO_SCREENSHOTS;
    std::filesystem::create_directories(shots);
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    shell("import -window root " + (shots / (name + ".png")).string());
    harness_.reset();
    trayHost_.reset();
    desktop_.reset();
  }

  void startHarness() {
    harness_ = std::make_unique<DesktopProcess>(
        std::vector<std::string>{KIVO_TRAY_HARNESS, "--sprites", KIVO_SPRITES_DIR},
        DesktopProcess::Options{
            .log = harnessLog_,
            .environment = {"XDG_CONFIG_HOME=" + (config_.path() / "config").string(),
                            "KIVO_LOG_FILE=" + (desktop_->logFolder() / "kivo.log").string()}});
    ASSERT_TRUE(harness_->running());
  }

  // trayer along the top-left of the screen, on a dark background.
  void startTrayHost() {
    trayHost_ = KivoTest::startTrayHost(desktop_->logFolder());
    ASSERT_TRUE(trayHost_->running());
  }

  bool harnessSaid(const std::string& line) const {
    return readFile(harnessLog_).find(line) != std::string::npos;
  }

  // The place the harness last reported after `prefix` ("X Y W H").
  std::optional<Place> lastPlace(const std::string& prefix) const {
    const std::string output = readFile(harnessLog_);
    const auto found = output.rfind(prefix + " ");
    if (found == std::string::npos) {
      return std::nullopt;
    }
    std::istringstream numbers(output.substr(found + prefix.size()));
    Place place;
    if (!(numbers >> place.x >> place.y >> place.width >> place.height)) {
      return std::nullopt;
    }
    return place;
  }

  // The icon's place on the screen, once the tray host has embedded it.
  std::optional<Place> iconPlace() const { return lastPlace("tray icon at"); }

  static bool click(const Place& place, int button) {
    return shell("xdotool mousemove " + std::to_string(place.x + place.width / 2) + " " +
                 std::to_string(place.y + place.height / 2) + " click " + std::to_string(button));
  }

  QImage iconPixels(const Place& place) const {
    const std::filesystem::path shot = desktop_->logFolder() / "icon.png";
    std::filesystem::remove(shot);
    shell("import -window root -crop " + std::to_string(place.width) + "x" +
          std::to_string(place.height) + "+" + std::to_string(place.x) + "+" +
          std::to_string(place.y) + " +repage " + shot.string());
    return QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
  }

  static bool hasPicture(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != image.pixel(0, 0)) {
          return true;
        }
      }
    }
    return false;
  }

  // Waits until the tray host has embedded the icon and it shows a picture: its place and that
  // picture, fails the test (and gives none) when that does not come.
  void waitForPicture(std::optional<Place>& place, QImage& picture) const {
    ASSERT_TRUE(waitUntil(kDeadline, [&] { return (place = iconPlace()).has_value(); }))
        << "the icon never reached the tray\n"
        << readFile(harnessLog_);
    ASSERT_TRUE(waitUntil(kDeadline, [&] {
      picture = iconPixels(*place);
      return !picture.isNull() && hasPicture(picture);
    })) << "nothing drawn at the icon";
  }

  // Starts trayer, then the harness, and waits for the icon's picture in the tray.
  void startInTray(std::optional<Place>& place, QImage& picture) {
    ASSERT_NO_FATAL_FAILURE(startTrayHost());
    ASSERT_NO_FATAL_FAILURE(startHarness());
    ASSERT_NO_FATAL_FAILURE(waitForPicture(place, picture));
  }

  // The icon shows a picture and changes it, as a walk cycle does.
  void expectWalkingIcon() {
    std::optional<Place> place;
    QImage first;
    ASSERT_NO_FATAL_FAILURE(waitForPicture(place, first));
    EXPECT_TRUE(waitUntil(kDeadline, [&] {
      const QImage now = iconPixels(*place);
      return !now.isNull() && now != first;
    })) << "the icon stands still";
  }

  std::unique_ptr<TestDesktop> desktop_;
  TempFolder config_;
  std::filesystem::path harnessLog_;
  std::unique_ptr<DesktopProcess> harness_;
  std::unique_ptr<DesktopProcess> trayHost_;
};

TEST_F(TrayDesktopTest, TheIconWalksInTheTray) {
  startTrayHost();
  startHarness();
  expectWalkingIcon();
}

// Once it keeps a picture of every frame, the pet hands the X server seconds of the walk at a
// time: stopped right after, it shows nothing itself, and the icon walks on.
TEST_F(TrayDesktopTest, TheXServerWalksTheIconWhileThePetSleeps) {
  std::optional<Place> place;
  QImage first;
  ASSERT_NO_FATAL_FAILURE(startInTray(place, first));
  const auto handedOver = [&] {
    const std::string said = readFile(harnessLog_);
    std::size_t count = 0;
    for (auto at = said.find(kHandedOver); at != std::string::npos;
         at = said.find(kHandedOver, at + 1)) {
      ++count;
    }
    return count;
  };
  const std::size_t before = handedOver();
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return handedOver() > before; })) << readFile(harnessLog_);
  ASSERT_EQ(::kill(harness_->pid(), SIGSTOP), 0);
  std::vector<QImage> shown;
  const bool walked = waitUntil(kDeadline, [&] {
    const QImage now = iconPixels(*place);
    if (!now.isNull() && std::find(shown.begin(), shown.end(), now) == shown.end()) {
      shown.push_back(now);
    }
    return shown.size() >= 3;
  });
  ::kill(harness_->pid(), SIGCONT);
  EXPECT_TRUE(walked) << "the icon showed " << shown.size() << " pictures while the pet slept";
}

// `colour` drawn over `background`, as an opaque tray shows it.
QRgb over(QRgb colour, QRgb background) {
  const int alpha = qAlpha(colour);
  const auto mix = [alpha](int top, int bottom) {
    return (top * alpha + bottom * (255 - alpha) + 127) / 255;
  };
  return qRgb(mix(qRed(colour), qRed(background)), mix(qGreen(colour), qGreen(background)),
              mix(qBlue(colour), qBlue(background)));
}

// Every colour the shipped walk frames show over `background`.
std::set<QRgb> walkColoursOver(QRgb background) {
  std::set<QRgb> colours{background};
  for (int number = 37; number <= 49; ++number) {
    const QImage frame =
        QImage(QString::fromStdString(std::string(KIVO_SPRITES_DIR) + "/walk/frame_0" +
                                      std::to_string(number) + ".png"))
            .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        colours.insert(over(frame.pixel(x, y), background));
      }
    }
  }
  return colours;
}

bool near(QRgb a, QRgb b) {
  constexpr int kRounding = 1;
  return std::abs(qRed(a) - qRed(b)) <= kRounding && std::abs(qGreen(a) - qGreen(b)) <= kRounding &&
         std::abs(qBlue(a) - qBlue(b)) <= kRounding;
}

// The tray's pixels on a desktop with a compositing manager and on one without.
class TrayPixelsDesktopTest : public TrayDesktopTest, public testing::WithParamInterface<bool> {
 protected:
  bool withCompositor() const override { return GetParam(); }
};

TEST_P(TrayPixelsDesktopTest, TheCatInTheTrayShowsOnlyThePixelArtsColours) {
  std::optional<Place> place;
  QImage shown;
  ASSERT_NO_FATAL_FAILURE(startInTray(place, shown));
  // The slot's corner is the tray's own background: the cat is centred, away from it.
  const QRgb background = shown.pixel(0, 0);
  const std::set<QRgb> art = walkColoursOver(background);
  int catPixels = 0;
  int blended = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb pixel = shown.pixel(x, y);
      catPixels += pixel == background ? 0 : 1;
      if (!art.contains(pixel) &&
          std::none_of(art.begin(), art.end(), [&](QRgb colour) { return near(pixel, colour); })) {
        ++blended;
      }
    }
  }
  EXPECT_EQ(blended, 0) << "pixels of colours the art does not have, in a " << shown.width()
                        << " x " << shown.height() << " slot";
  EXPECT_GT(catPixels, shown.width() * shown.height() / 4) << "the cat does not fill its slot";
}

INSTANTIATE_TEST_SUITE_P(Compositor, TrayPixelsDesktopTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Composited" : "Plain";
                         });

TEST_F(TrayDesktopTest, TheIconAppearsAndWalksWhenTheTrayHostStartsLate) {
  startHarness();
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return harnessSaid("tray walk animation loaded: frames=13");
  })) << readFile(harnessLog_);
  EXPECT_FALSE(iconPlace()) << "embedded without a tray host";
  startTrayHost();
  expectWalkingIcon();
}

TEST_F(TrayDesktopTest, TheIconCountsAsHiddenWhileItsWindowIsUnmapped) {
  std::optional<Place> place;
  QImage first;
  ASSERT_NO_FATAL_FAILURE(startInTray(place, first));
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return harnessSaid("tray shows the icon"); }));
  // The harness's one window on the screen is the icon's.
  const auto icon = firstMatch(
      commandOutput("xdotool search --onlyvisible --pid " + std::to_string(harness_->pid())),
      "([0-9]+)");
  ASSERT_TRUE(icon) << "no window of the icon";
  ASSERT_TRUE(shell("xdotool windowunmap " + *icon));
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return harnessSaid("tray hides the icon"); }))
      << readFile(harnessLog_);
  // Mapped again by someone else than trayer, it gets no slot of its size back: that it shows
  // is what is left to see.
  ASSERT_TRUE(shell("xdotool windowmap " + *icon));
  EXPECT_TRUE(waitUntil(kDeadline, [&] {
    const std::string said = readFile(harnessLog_);
    return said.rfind("tray shows the icon") > said.find("tray hides the icon");
  })) << readFile(harnessLog_);
}

// Either mouse button on the icon opens the menu.
class TrayMenuDesktopTest : public TrayDesktopTest, public testing::WithParamInterface<int> {};

TEST_P(TrayMenuDesktopTest, AMenuItemChosenFromTheTrayRunsItsAction) {
  startTrayHost();
  startHarness();
  std::optional<Place> place;
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return (place = iconPlace()).has_value(); }))
      << readFile(harnessLog_);
  ASSERT_TRUE(click(*place, GetParam()));
  for (const char* item : {"情绪表情 Emotion", "Joy (喜-开心惊喜)"}) {
    std::optional<Place> shown;
    ASSERT_TRUE(waitUntil(
        kDeadline,
        [&] { return (shown = lastPlace(std::string("menu item ") + item + " at")).has_value(); }))
        << item << " never showed\n"
        << readFile(harnessLog_);
    ASSERT_TRUE(click(*shown, 1));
  }
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return harnessSaid("animation joy"); }))
      << readFile(harnessLog_);
}

INSTANTIATE_TEST_SUITE_P(Button, TrayMenuDesktopTest, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? "Left" : "Right";
                         });

}  // namespace
}  // namespace KivoTest
