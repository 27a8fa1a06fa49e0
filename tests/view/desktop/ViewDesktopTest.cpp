#include <QApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "KivoApp/view/QtMainLoop.h"
#include "KivoApp/view/X11Desktop.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/support/behavior/PetControllerInspector.h"
#include "tests/support/view/ViewWorld.h"

namespace KivoApp {
namespace {

using namespace std::chrono_literals;

// Screenshots stay in the test's working folder (under the build folder) for a reader.
QImage screenshot(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::current_path() / "view-screenshots";
  std::filesystem::create_directories(folder);
  const QString path = QString::fromStdString((folder / (name + ".png")).string());
  QProcess::execute("import", {"-window", "root", path});
  return QImage(path);
}

// Lets Qt run (paint, handle X events) until `condition` holds or 15 s pass.
template <typename Condition>
bool runUntil(Condition condition) {
  QDeadlineTimer deadline(15000);
  while (!condition()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
         std::abs(a.blue() - b.blue()) < 8;
}

class ViewDesktopTest : public ::testing::Test {
 protected:
  ViewDesktopTest() {
    KivoTest::ViewWorld& w = world;
    PetControllerInspector(w.pet()).snapshot().activeAnimation = "groom";
    CatView& view = w.view();
    view.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::WindowDoesNotAcceptFocus);
    view.setAttribute(Qt::WA_ShowWithoutActivating);
    view.move(200, 150);
    view.show();
  }

  // Where a view point lands on a screenshot of the root window.
  QPoint onScreen(Point p) const {
    CatView& view = const_cast<KivoTest::ViewWorld&>(world).view();
    return view.mapToGlobal(
        QPoint(static_cast<int>(p.x), view.height() - 1 - static_cast<int>(p.y)));
  }

  QtMainLoop desktopLoop;  // the desktop's pointer polls
  X11Desktop desktop{desktopLoop};
  KivoTest::ViewWorld world{&desktop};
};

TEST_F(ViewDesktopTest, TheCatShowsWithoutABoxWithAndWithoutACompositor) {
  CatView& view = world.view();
  ASSERT_FALSE(desktop.compositorPresent()) << "the suite starts without a compositor";
  const Rect stage{(view.width() - 50.0) / 2, CatView::controlBarReserve(), 50, 60};
  const QPoint cat = onScreen({stage.midX() - 8, stage.minY() + 20});  // the red half
  const QPoint corner = onScreen({3, 3});
  // What lies behind: the same row just left of the window.
  const QPoint behind = onScreen({-20, 3});
  QImage shot;
  const auto catWithoutBox = [&](const std::string& name) {
    return runUntil([&] {
      view.update();
      QCoreApplication::processEvents();
      shot = screenshot(name);
      return !shot.isNull() && shot.pixelColor(cat).red() > 200 &&
             near(shot.pixelColor(corner), shot.pixelColor(behind)) &&
             shot.pixelColor(corner) != QColor(Qt::black);
    });
  };
  EXPECT_TRUE(catWithoutBox("no-compositor"))
      << "cat " << shot.pixelColor(cat).name().toStdString() << ", corner "
      << shot.pixelColor(corner).name().toStdString() << ", behind "
      << shot.pixelColor(behind).name().toStdString();

  KivoTest::DesktopProcess compositor({"xcompmgr"}, {});
  ASSERT_TRUE(runUntil([&] { return desktop.compositorPresent(); }))
      << "the compositor's arrival was not noticed";
  EXPECT_TRUE(catWithoutBox("compositor"))
      << "cat " << shot.pixelColor(cat).name().toStdString() << ", corner "
      << shot.pixelColor(corner).name().toStdString() << ", behind "
      << shot.pixelColor(behind).name().toStdString();
  compositor.stop();
  EXPECT_TRUE(runUntil([&] { return !desktop.compositorPresent(); }));
}

// The window xdotool finds under the pointer at `at` (it honours input shapes).
unsigned long windowUnderPointer(QPoint at) {
  QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
  QProcess query;
  query.start("xdotool", {"getmouselocation", "--shell"});
  query.waitForFinished();
  for (const QByteArray& line : query.readAllStandardOutput().split('\n')) {
    if (line.startsWith("WINDOW=")) {
      return line.mid(7).toULong();
    }
  }
  return 0;
}

// The window manager's frame around window `id` (its parent), 0 when it has none.
unsigned long frameOf(unsigned long id) {
  QProcess query;
  query.start("xwininfo", {"-id", QString::number(id), "-tree"});
  query.waitForFinished();
  for (const QByteArray& line : query.readAllStandardOutput().split('\n')) {
    const int at = line.indexOf("Parent window id: ");
    if (at >= 0) {
      return line.mid(at + 18).split(' ').first().toULong(nullptr, 16);
    }
  }
  return 0;
}

TEST_F(ViewDesktopTest, InputShapeTurnsClickThroughOnAndOffAlsoAfterTheWindowManagerRestarts) {
  CatView& view = world.view();
  const auto id = static_cast<unsigned long>(view.winId());
  const QPoint cat = onScreen({view.width() / 2.0, CatView::controlBarReserve() + 20});
  const auto takesPointer = [&](bool expected) {
    return runUntil([&] {
      const unsigned long under = windowUnderPointer(cat);
      return (under == id || under == frameOf(id)) == expected;
    });
  };
  ASSERT_TRUE(runUntil([&] { return view.isVisible(); }));
  desktop.setInputShape(view, false);
  EXPECT_TRUE(takesPointer(false)) << "empty input shape: the pointer reaches what lies below";
  desktop.setInputShape(view, true);
  EXPECT_TRUE(takesPointer(true)) << "full input shape: the window takes the pointer";
  desktop.setInputShape(view, false);
  EXPECT_TRUE(takesPointer(false));

  // A new window manager re-parents the window; the shape must follow it into the new frame.
  const unsigned long oldFrame = frameOf(id);
  KivoTest::DesktopProcess replacement({"openbox", "--replace"}, {});
  ASSERT_TRUE(runUntil([&] {
    const unsigned long frame = frameOf(id);
    return frame != 0 && frame != oldFrame;
  })) << "the new window manager did not frame the window";
  EXPECT_TRUE(takesPointer(false)) << "after openbox --replace";
  desktop.setInputShape(view, true);
  EXPECT_TRUE(takesPointer(true)) << "after openbox --replace";
}

}  // namespace
}  // namespace KivoApp
