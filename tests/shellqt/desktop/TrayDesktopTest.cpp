// The tray on a real X desktop: kivo-tray-harness under openbox with trayer as the tray host,
// seen through screenshots of the icon and driven with xdotool. Screenshots are kept under the
// build folder as <test>.png.
#include <QImage>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/WaitUntil.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {
namespace {

// Generous: the sanitizer build starts slowly on a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(60);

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
        TestDesktop::Options{.compositor = false, .sessionBus = true, .sound = false});
    ASSERT_TRUE(desktop_->ready()) << desktop_->failure();
    harnessLog_ = desktop_->logFolder() / "tray-harness.log";
  }

  void TearDown() override {
    const std::filesystem::path shots = KIVO_SCREENSHOTS;
    std::filesystem::create_directories(shots);
    shell("import -window root " +
          (shots /
           (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png"))
              .string());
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
    trayHost_ = std::make_unique<DesktopProcess>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "left", "--widthtype",
                                 "pixel", "--width", "120", "--heighttype", "pixel", "--height",
                                 "24", "--transparent", "true", "--alpha", "0", "--tint",
                                 "0x202020"},
        DesktopProcess::Options{.log = desktop_->logFolder() / "trayer.log"});
    ASSERT_TRUE(trayHost_->running());
  }

  bool harnessSaid(const std::string& line) const {
    return readFile(harnessLog_).find(line) != std::string::npos;
  }

  // The icon's last reported place on the screen, once the tray host has embedded it.
  std::optional<Place> iconPlace() const {
    const std::string output = readFile(harnessLog_);
    const std::regex pattern("tray icon at (-?[0-9]+) (-?[0-9]+) ([0-9]+) ([0-9]+)");
    std::optional<Place> place;
    for (auto found = std::sregex_iterator(output.begin(), output.end(), pattern);
         found != std::sregex_iterator(); ++found) {
      place = Place{std::stoi((*found)[1]), std::stoi((*found)[2]), std::stoi((*found)[3]),
                    std::stoi((*found)[4])};
    }
    return place;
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

  // The icon shows a picture and changes it, as a walk cycle does.
  void expectWalkingIcon() {
    std::optional<Place> place;
    ASSERT_TRUE(waitUntil(kDeadline, [&] { return (place = iconPlace()).has_value(); }))
        << "the icon never reached the tray\n"
        << readFile(harnessLog_);
    QImage first;
    ASSERT_TRUE(waitUntil(kDeadline, [&] {
      first = iconPixels(*place);
      return !first.isNull() && hasPicture(first);
    })) << "nothing drawn at the icon";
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

TEST_F(TrayDesktopTest, TheIconAppearsAndWalksWhenTheTrayHostStartsLate) {
  startHarness();
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return harnessSaid("tray walk animation loaded: frames=13");
  })) << readFile(harnessLog_);
  EXPECT_FALSE(iconPlace()) << "embedded without a tray host";
  startTrayHost();
  expectWalkingIcon();
}

TEST_F(TrayDesktopTest, AMenuItemChosenFromTheTrayRunsItsAction) {
  startTrayHost();
  startHarness();
  std::optional<Place> place;
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return (place = iconPlace()).has_value(); }))
      << readFile(harnessLog_);
  const std::string middle = std::to_string(place->x + place->width / 2) + " " +
                             std::to_string(place->y + place->height / 2);
  ASSERT_TRUE(shell("xdotool mousemove " + middle + " click 3"));
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return harnessSaid("menu shown"); }))
      << readFile(harnessLog_);
  // The first enabled item is the first category; its first item is "Joy (喜-开心惊喜)".
  ASSERT_TRUE(shell("xdotool key Down Right Return"));
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return harnessSaid("animation joy"); }))
      << readFile(harnessLog_);
}

}  // namespace
}  // namespace KivoTest
