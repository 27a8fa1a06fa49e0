// The pet's window on a real X desktop: kivo-harness --window under openbox, with and without a
// compositor, driven with xdotool and read with xprop, xwininfo and screenshots (kept under the
// build folder as <test>.png).
#include <QColor>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/desktop/TestWindow.h"
#include "tests/desktop/WaitUntil.h"

namespace KivoTest {
namespace {

// Generous: the sanitizer build of the harness starts slowly on a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(60);
// The root window's colour (a compositor without a root pixmap paints it grey instead):
// transparent parts of the pet must show what the desktop shows far from it.
constexpr const char* kBackgroundName = "#3366aa";

using Geometry = WindowGeometry;

// The X screen and the RandR monitors (xrandr --setmonitor arguments) set before the pet starts.
struct DesktopLayout {
  std::string screen = "1920x1080x24";
  std::vector<std::string> monitors{};
};

// The windowed harness on a test desktop of its own, with or without a compositor, at a Qt
// scale factor.
class PetWindowFixture {
 protected:
  // The band kept for the control bar under the stage, and the idle bar's height, in points.
  static constexpr int kBarReserve = 151;
  static constexpr int kBarHeight = 143;

  void start(bool compositor, double scale, const DesktopLayout& layout = {}) {
    scale_ = scale;
    desktop_ = std::make_unique<TestDesktop>(TestDesktop::Options{
        .compositor = compositor, .sessionBus = true, .sound = false, .screen = layout.screen});
    ASSERT_TRUE(desktop_->ready()) << desktop_->failure();
    for (const std::string& monitor : layout.monitors) {
      ASSERT_EQ(std::system(("xrandr --setmonitor " + monitor).c_str()), 0) << monitor;
    }
    commandOutput(std::string("xsetroot -solid '") + kBackgroundName + "'");
    harnessLog_ = desktop_->logFolder() / "harness.log";
    std::vector<std::string> environment;
    if (scale != 1) {
      environment.push_back("QT_SCALE_FACTOR=" + std::to_string(scale));
    }
    harness_ = std::make_unique<DesktopProcess>(
        std::vector<std::string>{KIVO_HARNESS, "--window", "--host", "127.0.0.1", "--port", "0",
                                 "--sprites", KIVO_SPRITES_DIR},
        DesktopProcess::Options{.log = harnessLog_, .environment = environment});
    std::optional<std::string> id;
    ASSERT_TRUE(waitUntil(kDeadline, [&] {
      id = firstMatch(fileText(harnessLog_), "kivo-harness window (0x[0-9a-f]+)");
      return id && fileText(harnessLog_).find("listening on") != std::string::npos;
    })) << fileText(harnessLog_);
    window_ = *id;
    // Mapped, managed and painted: the cat shows on the screen.
    ASSERT_TRUE(waitUntil(kDeadline, [&] { return catPoint().has_value(); }))
        << "no cat on the screen";
  }

  void stop() {
    screenshot(testing::UnitTest::GetInstance()->current_test_info()->name());
    harness_.reset();
    desktop_.reset();
  }

  // Points to the device pixels xwininfo and screenshots use.
  int device(int points) const { return static_cast<int>(std::lround(points * scale_)); }

  Geometry geometry() const { return windowGeometry(window_); }

  QImage screen() const {
    const std::filesystem::path shot = desktop_->logFolder() / "screen.png";
    commandOutput("import -window root " + shot.string());
    return QImage(QString::fromStdString(shot.string()));
  }

  void screenshot(const std::string& name) const {
    std::filesystem::create_directories(KIVO_SCREENSHOTS);
    std::string file = name;
    for (char& c : file) {
      c = (c == '/') ? '_' : c;
    }
    commandOutput("import -window root " + std::string(KIVO_SCREENSHOTS) + "/" + file + ".png");
  }

  static bool isBackground(const QImage& image, QPoint p) {
    const QColor c = image.pixelColor(p);
    const QColor background = image.pixelColor(5, 5);
    return std::abs(c.red() - background.red()) < 8 &&
           std::abs(c.green() - background.green()) < 8 &&
           std::abs(c.blue() - background.blue()) < 8;
  }

  // A screen point on the cat's body: the drawn pixel nearest to the middle of the stage.
  std::optional<QPoint> catPoint() const {
    const Geometry g = geometry();
    const QImage image = screen();
    if (image.isNull() || g.width == 0) {
      return std::nullopt;
    }
    // The stage stands on the band kept for the bar at the bottom of the window.
    const int feet = g.y + g.height - device(kBarReserve);
    for (int dy = device(20); dy < device(90); dy += 4) {
      for (int dx = 0; dx < device(40); dx += 2) {
        for (const int sign : {1, -1}) {
          const QPoint p(g.x + g.width / 2 + sign * dx, feet - dy);
          if (image.rect().contains(p) && !isBackground(image, p)) {
            return p;
          }
        }
      }
    }
    return std::nullopt;
  }

  // Presses the cat and drags it `distance` pixels to the right (left when negative) in ten
  // steps.
  void dragCatRight(QPoint cat, int distance) const {
    commandOutput("xdotool mousemove " + std::to_string(cat.x()) + " " + std::to_string(cat.y()) +
                  " sleep 0.3 mousedown 1");
    for (int step = 1; step <= 10; ++step) {
      commandOutput("xdotool mousemove " + std::to_string(cat.x() + step * distance / 10) + " " +
                    std::to_string(cat.y()) + " sleep 0.05");
    }
    commandOutput("xdotool mouseup 1");
  }

  // True once the window straddles the vertical screen edge at x `edge`, as a pet hidden at
  // that wall does.
  bool straddles(int edge) const {
    const Geometry now = geometry();
    return now.x + now.width > edge && now.x < edge;
  }

  std::string windowUnderPointer(QPoint at) const {
    commandOutput("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    return firstMatch(commandOutput("xdotool getmouselocation --shell"), "WINDOW=([0-9]+)")
        .value_or("");
  }

  double scale_ = 1;
  std::unique_ptr<TestDesktop> desktop_;
  std::filesystem::path harnessLog_;
  std::unique_ptr<DesktopProcess> harness_;
  std::string window_;
};

class PetWindowDesktopTest : public PetWindowFixture, public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { start(GetParam(), 1); }
  void TearDown() override { stop(); }
};

TEST_P(PetWindowDesktopTest, WindowIsOnTopOnEveryDesktopAndOutOfTaskbars) {
  const std::string props = commandOutput("xprop -id " + window_);
  EXPECT_NE(props.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295"), std::string::npos) << props;
  const std::string state = firstMatch(props, "_NET_WM_STATE\\(ATOM\\) = ([^\\n]*)").value_or("");
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << props;
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << props;
  // It asks for no keyboard focus and is never the active window.
  EXPECT_NE(props.find("Client accepts input or input focus: False"), std::string::npos) << props;
  EXPECT_EQ(desktop_->activeWindow(), std::nullopt);
}

TEST_P(PetWindowDesktopTest, TransparentPartsShowTheDesktopAndTheCatIsDrawn) {
  const Geometry g = geometry();
  const QImage image = screen();
  ASSERT_FALSE(image.isNull());
  // No box: the window's corners and the band under the cat show the desktop behind it.
  for (const QPoint p :
       {QPoint(g.x + 2, g.y + 2), QPoint(g.x + g.width - 3, g.y + 2),
        QPoint(g.x + 2, g.y + g.height - 3), QPoint(g.x + g.width / 2, g.y + g.height - 40)}) {
    EXPECT_TRUE(isBackground(image, p))
        << p.x() << "," << p.y() << " " << image.pixelColor(p).name().toStdString();
  }
  EXPECT_TRUE(catPoint().has_value());
}

TEST_P(PetWindowDesktopTest, ClicksPassThroughEmptyPartsButNotTheCat) {
  const Geometry g = geometry();
  const std::optional<QPoint> cat = catPoint();
  ASSERT_TRUE(cat);
  const std::string overEmpty = windowUnderPointer({g.x + 3, g.y + 3});
  std::string overCat;
  // The window takes the pointer within one frame tick of it arriving over the cat.
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    overCat = windowUnderPointer(*cat);
    return !overCat.empty() && overCat != overEmpty;
  })) << "the pet never took the pointer over the cat";
  // Back over the empty part: clicks go below again.
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    return windowUnderPointer({g.x + 3, g.y + 3}) != overCat;
  }));
}

TEST_P(PetWindowDesktopTest, DragPastTheRightEdgeHidesThePetAtTheWall) {
  const Geometry before = geometry();
  const std::optional<QPoint> cat = catPoint();
  ASSERT_TRUE(cat);
  const std::string overEmpty = windowUnderPointer({before.x + 3, before.y + 3});
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return windowUnderPointer(*cat) != overEmpty; }));
  dragCatRight(*cat, 400);
  // The window slides to the wall: most of it stays on screen, its right part beyond the edge.
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return straddles(1920); }))
      << "x " << geometry().x << " width " << geometry().width;
  EXPECT_EQ(geometry().y, before.y);
}

// One X screen split into two monitors side by side, the left one primary.
class PetWindowTwoMonitorsTest : public PetWindowFixture, public testing::Test {
 protected:
  static constexpr int kMonitorWidth = 1920;

  void SetUp() override {
    start(false, 1,
          {.screen = "3840x1080x24",
           .monitors = {"'*left' 1920/508x1080/286+0+0 screen",
                        "right 1920/508x1080/286+1920+0 none"}});
  }
  void TearDown() override { stop(); }
};

TEST_F(PetWindowTwoMonitorsTest, PetStartsOnThePrimaryMonitorAndHidesAtItsInnerWall) {
  const Geometry before = geometry();
  EXPECT_GE(before.x, 0);
  EXPECT_LE(before.x + before.width, kMonitorWidth) << "placed on the left, primary monitor";
  const std::optional<QPoint> cat = catPoint();
  ASSERT_TRUE(cat);
  // Dropped with its middle just left of the border between the monitors, the cat reaching
  // over it: hidden at the left monitor's right wall, the window slides away from where it was
  // dropped. A pet whose walls were the X screen's would stay there.
  const int dropX = kMonitorWidth - 10 - before.width / 2;
  dragCatRight(*cat, dropX - before.x);
  ASSERT_TRUE(
      waitUntil(kDeadline, [&] { return straddles(kMonitorWidth) && geometry().x != dropX; }))
      << "x " << geometry().x << " width " << geometry().width << " dropped at " << dropX;
  EXPECT_EQ(geometry().y, before.y);
}

TEST_P(PetWindowDesktopTest, DragMovesTheWindowAsFarAsThePointer) {
  const Geometry before = geometry();
  const std::optional<QPoint> cat = catPoint();
  ASSERT_TRUE(cat);
  const std::string overEmpty = windowUnderPointer({before.x + 3, before.y + 3});
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return windowUnderPointer(*cat) != overEmpty; }));
  // Away from every wall; the last step of the drag counts as much as the others.
  dragCatRight(*cat, -300);
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return geometry().x == before.x - 300; }))
      << "x " << geometry().x << ", started at " << before.x;
  EXPECT_EQ(geometry().y, before.y);
}

TEST_P(PetWindowDesktopTest, HoverShowsTheControlBarUnderTheCat) {
  const Geometry g = geometry();
  const std::optional<QPoint> cat = catPoint();
  ASSERT_TRUE(cat);
  // The bar's band: between the stage's bottom and the window's lower edge.
  const auto barDrawn = [&] {
    const QImage image = screen();
    const QPoint middle(g.x + g.width / 2, g.y + g.height - kBarReserve + 4 + kBarHeight / 2);
    return !image.isNull() && !isBackground(image, middle);
  };
  EXPECT_FALSE(barDrawn());
  windowUnderPointer(*cat);
  EXPECT_TRUE(waitUntil(kDeadline, barDrawn)) << "no bar under the hovered cat";
  // Faded in: two screens alike.
  QImage shown = screen();
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    const QImage previous = shown;
    shown = screen();
    return shown == previous;
  }));
  screenshot(testing::UnitTest::GetInstance()->current_test_info()->name() + std::string("_bar"));
  // The bar's rounded corners show the desktop: its bottom row stands 4 points above the
  // window's lower edge, its sides are found on its middle row.
  const int bottom = g.y + g.height - 4 - 1;
  const int top = bottom - kBarHeight + 1;
  const int middle = (top + bottom) / 2;
  int left = g.x;
  while (left < g.x + g.width / 2 && isBackground(shown, {left, middle})) {
    ++left;
  }
  int right = g.x + g.width - 1;
  while (right > g.x + g.width / 2 && isBackground(shown, {right, middle})) {
    --right;
  }
  ASSERT_LT(left, right);
  for (const QPoint corner :
       {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)}) {
    EXPECT_TRUE(isBackground(shown, corner))
        << "bar corner " << corner.x() << "," << corner.y() << " "
        << shown.pixelColor(corner).name().toStdString();
  }
  windowUnderPointer({5, 5});
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return !barDrawn(); })) << "the bar stayed";
}

TEST_P(PetWindowDesktopTest, RightClickOnTheCatOpensTheMenu) {
  const std::optional<QPoint> cat = catPoint();
  ASSERT_TRUE(cat);
  const Geometry g = geometry();
  const std::string overEmpty = windowUnderPointer({g.x + 3, g.y + 3});
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return windowUnderPointer(*cat) != overEmpty; }));
  const auto visibleWindows = [] {
    const std::string list = commandOutput("xdotool search --onlyvisible --class kivo-harness");
    return std::count(list.begin(), list.end(), '\n');
  };
  const auto before = visibleWindows();
  commandOutput("xdotool click 3");
  // The menu is one more visible window of the harness.
  EXPECT_TRUE(waitUntil(kDeadline, [&] { return visibleWindows() > before; }))
      << commandOutput("xdotool search --onlyvisible --class kivo-harness");
}

TEST_P(PetWindowDesktopTest, FocusStaysWhereItWasAfterClicksOnTheCat) {
  const std::optional<QPoint> cat = catPoint();
  ASSERT_TRUE(cat);
  TestWindow editor({.wmClass = "editor", .width = 300, .height = 200});
  ASSERT_TRUE(editor.id());
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return desktop_->activeWindow() == editor.id(); }));
  const Geometry g = geometry();
  const std::string overEmpty = windowUnderPointer({g.x + 3, g.y + 3});
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return windowUnderPointer(*cat) != overEmpty; }));
  commandOutput("xdotool click 1 sleep 0.2 click --repeat 2 1 sleep 0.5");
  EXPECT_EQ(desktop_->activeWindow(), editor.id());
}

// Fractional and whole Qt scale factors without a compositor, where the window's shape comes
// from the picture.
class PetWindowScaleTest : public PetWindowFixture, public testing::TestWithParam<double> {
 protected:
  void SetUp() override { start(false, GetParam()); }
  void TearDown() override { stop(); }
};

TEST_P(PetWindowScaleTest, MeowBubbleStaysCrispAndTheShapeKeepsToTheCat) {
  const Geometry g = geometry();
  const QImage before = screen();
  ASSERT_FALSE(before.isNull());
  for (const QPoint p : {QPoint(g.x + 2, g.y + 2), QPoint(g.x + g.width - 3, g.y + 2),
                         QPoint(g.x + 2, g.y + g.height - 3)}) {
    EXPECT_TRUE(isBackground(before, p)) << "a box at " << p.x() << "," << p.y();
  }
  const std::optional<QPoint> cat = catPoint();
  ASSERT_TRUE(cat);
  const std::string overEmpty = windowUnderPointer({g.x + 3, g.y + 3});
  ASSERT_TRUE(waitUntil(kDeadline, [&] { return windowUnderPointer(*cat) != overEmpty; }));
  // Every click meows; the bubble's fill is the one light cream colour on the screen.
  const auto isFill = [](QColor c) {
    return std::abs(c.red() - 252) <= 2 && std::abs(c.green() - 247) <= 2 &&
           std::abs(c.blue() - 230) <= 2;
  };
  const auto isInk = [](QColor c) {
    return std::abs(c.red() - 41) <= 2 && std::abs(c.green() - 33) <= 2 &&
           std::abs(c.blue() - 28) <= 2;
  };
  QImage shown;
  QRect fill;
  commandOutput("xdotool click 1");
  ASSERT_TRUE(waitUntil(kDeadline, [&] {
    shown = screen();
    fill = QRect();
    for (int y = std::max(g.y, 0); y < std::min(g.y + g.height, shown.height()); ++y) {
      for (int x = std::max(g.x, 0); x < std::min(g.x + g.width, shown.width()); ++x) {
        if (isFill(shown.pixelColor(x, y))) {
          fill = fill.united(QRect(x, y, 1, 1));
        }
      }
    }
    return fill.width() > device(20);
  })) << "no meow bubble";
  screenshot(std::string("MeowAtScale") + std::to_string(static_cast<int>(GetParam() * 10)));
  // Inside the bubble's frame only the fill and the ink of the letters: no blended colour.
  int ink = 0;
  for (int y = fill.top(); y <= fill.bottom(); ++y) {
    for (int x = fill.left(); x <= fill.right(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      ink += isInk(c) ? 1 : 0;
      ASSERT_TRUE(isFill(c) || isInk(c)) << x << "," << y << " " << c.name().toStdString();
    }
  }
  EXPECT_GT(ink, 0) << "the letters";
}

INSTANTIATE_TEST_SUITE_P(Scale, PetWindowScaleTest, testing::Values(1.5, 2.0),
                         [](const testing::TestParamInfo<double>& info) {
                           return info.param == 2.0 ? std::string("Two")
                                                    : std::string("OneAndAHalf");
                         });

INSTANTIATE_TEST_SUITE_P(Compositor, PetWindowDesktopTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithCompositor" : "WithoutCompositor";
                         });

}  // namespace
}  // namespace KivoTest
