/*
 * Shows the real view on an X desktop and judges it from outside, by screenshots of the root
 * window and by the window xdotool reports under the pointer. A test changes the pet's snapshot,
 * the compositor or the input shape, then polls with runUntil(), which keeps Qt's events moving so
 * that the change reaches the screen. onScreen() turns the view's upward coordinates into screen
 * pixels. The tests share one desktop, and two of them require that no compositor runs at their
 * start, so a test that starts one stops it and waits until that is noticed.
 */
#include <QApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "KivoApp/platform/X11WindowServer.h"
#include "KivoApp/view/QtMainLoop.h"
#include "KivoApp/view/X11Desktop.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/support/behavior/PetControllerInspector.h"
#include "tests/support/view/CatViewInspector.h"
#include "tests/support/view/ViewWorld.h"

namespace KivoApp {
namespace {

using namespace std::chrono_literals;

// Screenshots stay in the test's working folder (under the build folder) for a reader.
QImage screenshot(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::current_path() / "view-screenshots";
  std::filesystem::create_directories(folder);
  const QString path = QString::fromStdString((folder / (name + ".png")).string());
  // execute() blocks until the tool is done, so the load comes after the write; an unreadable file
  // gives a null image, which the callers test for.
  QProcess::execute("import", {"-window", "root", path});
  return QImage(path);
}

// Lets Qt run (paint, handle X events) until `condition` holds or 15 s pass.
template <typename Condition>
bool runUntil(Condition condition) {
  QDeadlineTimer deadline(15000);
  // The condition is tested before the deadline, so it runs at least once, and a slow one, such as
  // a screenshot, can carry the wait past 15 s.
  while (!condition()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// Each channel must differ by less than the tolerance: at 8, 200 matches 207 but not 208. Alpha is
// ignored.
bool near(QColor a, QColor b, int tolerance = 8) {
  return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
         std::abs(a.blue() - b.blue()) < tolerance;
}

class ViewDesktopTest : public ::testing::Test {
 protected:
  ViewDesktopTest() {
    KivoTest::ViewWorld& w = world;
    PetControllerInspector(w.pet()).snapshot().activeAnimation = "groom";
    CatView& view = w.view();
    // The flags are set before show(), since changing them on a visible widget hides it.
    view.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::WindowDoesNotAcceptFocus);
    view.setAttribute(Qt::WA_ShowWithoutActivating);
    view.move(200, 150);
    view.show();
  }

  // Where a view point lands on a screenshot of the root window.
  QPoint onScreen(Point p) const {
    // View points count y upwards from the bottom row, widget pixels downwards from the top: in a
    // view 200 high, y 3 is row 196. Points outside the view, such as x -20, are valid and land on
    // the desktop beside it.
    CatView& view = const_cast<KivoTest::ViewWorld&>(world).view();
    return view.mapToGlobal(
        QPoint(static_cast<int>(p.x), view.height() - 1 - static_cast<int>(p.y)));
  }

  // The order of these members matters: the desktop takes the loop and the world takes the
  // desktop, and destruction runs the other way round.
  QtMainLoop desktopLoop;  // the desktop's pointer polls
  X11Desktop desktop{desktopLoop, X11WindowServer::open()};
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
  // Every try repaints and takes a new screenshot. The corner is compared with the desktop beside
  // the window rather than a fixed colour, so a root that looks different under a compositor
  // doesn't matter; the test for black catches a screen where both are black.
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
  // Waiting here checks that the departure is noticed and leaves the desktop as the other tests
  // expect it.
  EXPECT_TRUE(runUntil([&] { return !desktop.compositorPresent(); }));
}

// The screen pixels of `area` that `keep` accepts, and the first one `fits` rejects.
struct PixelCount {
  int kept = 0;
  std::optional<QPoint> misfit;
};

// The bounds are inclusive, as QRect::bottom() and right() name the last row and column. Misfits
// count as kept too, and the first is found row by row from the top. With nothing kept there is no
// misfit, so a caller that needs pixels to be there checks the count as well.
template <typename Keep, typename Fits>
PixelCount countPixels(const QImage& shot, QRect area, Keep keep, Fits fits) {
  PixelCount count;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (keep(c)) {
        ++count.kept;
        if (!fits(c) && !count.misfit) {
          count.misfit = QPoint(x, y);
        }
      }
    }
  }
  return count;
}

TEST_F(ViewDesktopTest, TextAndBubblesKeepTheirColoursWithAndWithoutACompositor) {
  CatView& view = world.view();
  CatViewInspector inspect(view);
  PetSnapshot& snapshot = PetControllerInspector(world.pet()).snapshot();
  ASSERT_FALSE(desktop.compositorPresent()) << "the suite starts without a compositor";
  const QColor label = QGuiApplication::palette().color(QPalette::WindowText);
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  // The secondary label colour, half the label's, as it shows over the window background.
  const QColor secondary((label.red() + window.red()) / 2, (label.green() + window.green()) / 2,
                         (label.blue() + window.blue()) / 2);
  const QPoint behind = onScreen({-20, 3});
  const Rect stage = inspect.stage();
  inspect.setSpinnerPhase(0);
  QImage shot;
  const auto desktopShows = [&](QColor c) { return near(c, shot.pixelColor(behind)); };
  const auto misfitText = [&](const PixelCount& count) {
    return count.misfit
               ? std::to_string(count.misfit->x()) + "," + std::to_string(count.misfit->y()) + " " +
                     shot.pixelColor(*count.misfit).name().toStdString()
               : std::string();
  };
  // Takes screenshots `name` until two in a row are alike (the window shows its new picture)
  // and `drawn` holds of them.
  const auto show = [&](const std::string& name, const std::function<bool()>& drawn) {
    QImage previous;
    return runUntil([&] {
      view.update();
      QCoreApplication::processEvents();
      previous = shot;
      shot = screenshot(name);
      // On the first try `previous` can be the last scene's screenshot, so two equal pictures may
      // still show the old scene; `drawn` has to tell them apart. It runs only when the pictures
      // match.
      return !shot.isNull() && shot == previous && drawn();
    });
  };
  // The snapshot lives on through all scenes, so each one starts here to shed the task, the speech
  // and the meow of the one before.
  const auto reset = [&] {
    snapshot.state = PetState::idle;
    snapshot.activeAnimation = "groom";
    snapshot.task.reset();
    snapshot.bubbleText.clear();
    inspect.showMeow("", 0);
  };
  for (const bool compositor : {false, true}) {
    SCOPED_TRACE(compositor ? "compositor" : "no compositor");
    std::optional<KivoTest::DesktopProcess> xcompmgr;
    if (compositor) {
      xcompmgr.emplace(std::vector<std::string>{"xcompmgr"}, KivoTest::DesktopProcess::Options{});
      ASSERT_TRUE(runUntil([&] { return desktop.compositorPresent(); }));
    }
    const std::string suffix = compositor ? "-compositor" : "-no-compositor";

    // Busy at 43 % under a meow.
    reset();
    snapshot.state = PetState::busy;
    snapshot.task = PetTask{.name = "build", .progress = 0.426, .startedAt = {}};
    inspect.showMeow("meow", 600);
    const QImage picture = inspect.render();
    QRect ink;  // the meow bubble's outline and tail, screen pixels
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.alpha() == 255 && c.red() < 60 && c.green() < 60 && c.blue() < 60) {
          ink = ink.united(QRect(view.mapToGlobal(QPoint(x, y)), QSize(1, 1)));
        }
      }
    }
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(show("busy-meow" + suffix, [&] {
      return !desktopShows(shot.pixelColor(ink.center()));
    })) << "no meow bubble on the screen";
    // Right of the bubble's body, where its shadow falls: no black.
    const PixelCount shadow = countPixels(
        shot, QRect(ink.right() + 1, ink.top() + 2, 2, 24), [](QColor) { return true; },
        [](QColor c) { return !near(c, Qt::black, 60); });
    // The strip keeps all its pixels, and one whose three channels are all below 60 is a misfit.
    EXPECT_FALSE(shadow.misfit) << "black shadow at " << misfitText(shadow);
    // Without a compositor the percentage's glyphs are the label colour (the cat's red and blue
    // and the spinner's blue aside).
    const PixelCount percent = countPixels(
        shot, QRect(onScreen({stage.maxX() - 16, stage.maxY() - 16}), QSize(30, 10)),
        [&](QColor c) { return !desktopShows(c) && c.red() < 200 && c.blue() < 200; },
        [&](QColor c) { return compositor || near(c, label); });
    EXPECT_GT(percent.kept, 10) << "no percentage";
    // With a compositor the colour test accepts anything, so only the count above can fail then.
    EXPECT_FALSE(percent.misfit) << "percentage glyph at " << misfitText(percent);

    // Asleep: the letters rise from the stage's top-right corner, above the cat.
    reset();
    snapshot.state = PetState::sleeping;
    snapshot.activeAnimation = "";  // no enter clip plays
    // Screen rows run downwards, so 40 rows from a point 40 above the stage end just above its
    // top, clear of the cat.
    const QRect letters(onScreen({stage.maxX() - 18, stage.maxY() + 40}), QSize(48, 40));
    const auto letterPixels = [&] {
      return countPixels(
          shot, letters, [&](QColor c) { return !desktopShows(c); },
          [&](QColor c) { return compositor || near(c, secondary); });
    };
    EXPECT_TRUE(show("sleep" + suffix, [&] { return letterPixels().kept > 40; }))
        << "no sleep letters";
    EXPECT_FALSE(letterPixels().misfit) << "sleep letter at " << misfitText(letterPixels());

    // A speech text wider than the bubble runs on to the view's right edge.
    reset();
    snapshot.bubbleText = "a long line of speech that runs on far past the bubble's right edge";
    // Half of the stage's width plus 24, and 2 more: with a stage 50 wide, 37 + 2 = 39 right of
    // its middle. The searched area runs from there to the view's right edge, above the stage.
    const QPoint bubbleRight = onScreen({stage.midX() + (stage.width + 24) / 2 + 2, stage.maxY()});
    const QRect beyond(bubbleRight.x(), view.mapToGlobal(QPoint(0, 0)).y(),
                       view.mapToGlobal(QPoint(view.width(), 0)).x() - bubbleRight.x(),
                       bubbleRight.y() - view.mapToGlobal(QPoint(0, 0)).y());
    const auto glyph = [&](QColor c) { return near(c, label, 60); };
    QRect text;
    EXPECT_TRUE(show("speech" + suffix, [&] {
      // Emptied on each try, so the box describes only the screenshot tested last.
      text = QRect();
      for (int y = beyond.top(); y <= beyond.bottom(); ++y) {
        for (int x = beyond.left(); x <= beyond.right(); ++x) {
          if (glyph(shot.pixelColor(x, y))) {
            text = text.united(QRect(x, y, 1, 1));
          }
        }
      }
      return !text.isNull();
    })) << "no text right of the bubble";
    // The last letter needn't end on the edge: if the area's last column is 399, text up to 391 is
    // enough.
    EXPECT_GE(text.right(), beyond.right() - 8) << "the text stops short of the view's edge";

    if (xcompmgr) {
      xcompmgr->stop();
      EXPECT_TRUE(runUntil([&] { return !desktop.compositorPresent(); }));
    }
  }
  reset();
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
      // Skips the 18 characters of the label and reads the next word in base 16, prefix included:
      // "0x40000a (has no name)" gives 0x40000a.
      return line.mid(at + 18).split(' ').first().toULong(nullptr, 16);
    }
  }
  return 0;
}

TEST_F(ViewDesktopTest, InputShapeTurnsClickThroughOnAndOffAlsoAfterTheWindowManagerRestarts) {
  CatView& view = world.view();
  const auto id = static_cast<unsigned long>(view.winId());
  const QPoint cat = onScreen({view.width() / 2.0, CatView::controlBarReserve() + 20});
  // The frame counts as the window, since either may be reported under the pointer. It is looked
  // up on each try because a new window manager gives the window another parent. With false
  // expected, the wait ends once neither is there.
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
  // The shape has to be empty when the window manager changes, as the first check after the
  // restart expects it so.
  desktop.setInputShape(view, false);
  EXPECT_TRUE(takesPointer(false));

  // A new window manager re-parents the window; the shape must follow it into the new frame.
  const unsigned long oldFrame = frameOf(id);
  KivoTest::DesktopProcess replacement({"openbox", "--replace"}, {});
  ASSERT_TRUE(runUntil([&] {
    const unsigned long frame = frameOf(id);
    return frame != 0 && frame != oldFrame;
  })) << "the new window manager did not frame the window";
  // No setInputShape() call has come in between, so this passes only if the earlier empty shape
  // still holds in the new frame.
  EXPECT_TRUE(takesPointer(false)) << "after openbox --replace";
  desktop.setInputShape(view, true);
  EXPECT_TRUE(takesPointer(true)) << "after openbox --replace";
}

}  // namespace
}  // namespace KivoApp
