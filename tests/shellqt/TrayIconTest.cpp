// The tray icon: the walk frames found, read, cropped and animated, and the drawn head when
// there are none.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KivoApp/shell/CatHeadIcon.h"
#include "KivoApp/shell/TrayCatAnimator.h"
#include "KivoApp/shell/TrayIconEngine.h"
#include "tests/shellqt/TrayWorld.h"
#include "tests/support/model/CraftedPng.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {
namespace {

using ::testing::Contains;

std::string loadedLine(int frames) {
  return "INFO tray walk animation loaded: frames=" + std::to_string(frames);
}

// The red of the icon's middle pixel: the shade its walk frame was written with.
int middleRed(const QImage& icon) {
  return qRed(icon.pixel(icon.width() / 2, icon.height() / 2));
}

// The 13 walk frames, frame i (from 0) in the shade 10 * (i + 1).
void writeShadedWalk(TrayWorld& world) {
  for (int number = 37; number <= 49; ++number) {
    world.writeWalkFrame(number, 389, 270, static_cast<uint8_t>(10 * (number - 36)));
  }
}

TEST(TrayIcon, ASingleWalkFrameShowsStillWithoutATimer) {
  TrayWorld world;
  world.writeWalkFrame(40, 389, 270);
  KivoApp::TrayController& tray = world.makeTray();
  EXPECT_THAT(world.lines(), Contains(loadedLine(1)));
  EXPECT_EQ(tray.iconImage().size(), QSize(25, 18));
  EXPECT_EQ(world.trayLoop().pendingTimers(), 0u);
}

TEST(TrayIcon, TheWalkCycleAdvancesEveryTenthOfASecondAndWraps) {
  TrayWorld world;
  writeShadedWalk(world);
  KivoApp::TrayController& tray = world.makeTray();
  ASSERT_THAT(world.lines(), Contains(loadedLine(13)));

  std::vector<int> shades{middleRed(tray.iconImage())};
  for (int tick = 0; tick < 13; ++tick) {
    world.trayLoop().advance(0.1);
    shades.push_back(middleRed(tray.iconImage()));
  }
  EXPECT_EQ(shades, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 10}));
  world.trayLoop().advance(0.05);
  EXPECT_EQ(middleRed(tray.iconImage()), 10) << "changed between two ticks";
}

TEST(TrayIcon, TheWalkWaitsForATrayHostAndGoesOnFromItsFrame) {
  TrayWorld world;
  writeShadedWalk(world);
  world.host().present = false;
  KivoApp::TrayController& tray = world.makeTray();
  world.trayLoop().advance(1);
  EXPECT_EQ(middleRed(tray.iconImage()), 10) << "walked with no tray to show it";
  EXPECT_EQ(world.trayLoop().pendingTimers(), 0u);

  world.host().come();
  world.trayLoop().advance(0.05);
  EXPECT_EQ(middleRed(tray.iconImage()), 10) << "the next frame comes a full interval later";
  world.trayLoop().advance(0.05);
  EXPECT_EQ(middleRed(tray.iconImage()), 20);
  world.trayLoop().advance(0.2);
  EXPECT_EQ(middleRed(tray.iconImage()), 40);

  world.host().go();
  world.trayLoop().advance(1);
  EXPECT_EQ(middleRed(tray.iconImage()), 40) << "walked after the tray host ended";
  world.host().come();
  world.host().come();  // told twice: still one walk
  world.trayLoop().advance(0.1);
  EXPECT_EQ(middleRed(tray.iconImage()), 50);
  EXPECT_EQ(world.trayLoop().pendingTimers(), 1u);
}

// Whether the host puts the frames on the icon's window itself (an XEmbed tray) or the icon is
// set anew for each: the icon Qt or the host draws on its own, for an exposure or a pixmap asked
// for later, shows the frame the walk has reached.
TEST(TrayIcon, TheIconDrawsTheFrameTheWalkHasReachedWhoeverPutsTheFrames) {
  for (const bool hostDrawsTheWindow : {false, true}) {
    SCOPED_TRACE(hostDrawsTheWindow ? "the host puts each frame" : "the icon is set for each");
    TrayWorld world;
    writeShadedWalk(world);
    world.host().drawsItsWindow = hostDrawsTheWindow;
    KivoApp::TrayController& tray = world.makeTray();
    std::vector<int> drawn;
    for (int tick = 0; tick < 3; ++tick) {
      world.trayLoop().advance(0.1);
      drawn.push_back(middleRed(tray.statusItem().icon().pixmap(QSize(25, 18)).toImage()));
    }
    EXPECT_EQ(drawn, (std::vector<int>{20, 30, 40}));
    const std::vector<std::size_t> put =
        hostDrawsTheWindow ? std::vector<std::size_t>{1, 2, 3} : std::vector<std::size_t>{};
    EXPECT_EQ(world.host().framesPut, put);
  }
}

// A host whose display server shows the frames in their turn takes three seconds of them at a
// time: one wake-up of the pet, and the icon still shows the walk frame by frame.
TEST(TrayIcon, AHostThatTimesTheFramesTakesThreeSecondsOfTheWalkAtOnce) {
  TrayWorld world;
  writeShadedWalk(world);
  world.host().drawsItsWindow = true;
  world.host().timesFrames = true;
  KivoApp::TrayController& tray = world.makeTray();
  std::vector<int> drawn;
  std::vector<int> walked;
  for (int tick = 1; tick <= 70; ++tick) {
    world.trayLoop().advance(0.1);
    drawn.push_back(middleRed(tray.statusItem().icon().pixmap(QSize(25, 18)).toImage()));
    walked.push_back(10 * (tick % 13 + 1));
  }
  EXPECT_EQ(drawn, walked);
  EXPECT_EQ(world.host().framesPut, (std::vector<std::size_t>{1, 5, 9}))
      << "frames 1, 31 and 61 each begin thirty frames";
  EXPECT_EQ(world.trayLoop().pendingTimers(), 1u);
}

TEST(TrayIcon, AChangeOfTheHostDropsTheFramesAheadAndTheWalkGoesOnFromTheOneOnShow) {
  TrayWorld world;
  writeShadedWalk(world);
  world.host().drawsItsWindow = true;
  world.host().timesFrames = true;
  KivoApp::TrayController& tray = world.makeTray();
  world.trayLoop().advance(1.15);  // frame 1 put at 0.1 s with the 29 after it; 11 shows
  ASSERT_EQ(middleRed(tray.iconImage()), 120);
  const int stopsBefore = world.host().stops;

  world.host().come();  // told of a change while it shows: the icon's window was resized
  EXPECT_GT(world.host().stops, stopsBefore) << "the frames ahead were not dropped";
  world.trayLoop().advance(0.05);
  EXPECT_EQ(world.host().framesPut, (std::vector<std::size_t>{1, 12}))
      << "the next frame comes on the walk's interval, after the one on show";
  EXPECT_EQ(middleRed(tray.iconImage()), 130);

  world.host().go();
  world.trayLoop().advance(1);
  EXPECT_EQ(middleRed(tray.iconImage()), 130) << "walked after the tray host ended";
  world.host().come();
  world.trayLoop().advance(0.1);
  EXPECT_EQ(world.host().framesPut, (std::vector<std::size_t>{1, 12, 0}));
  EXPECT_EQ(middleRed(tray.iconImage()), 10);
}

TEST(TrayIcon, FramesAreCroppedToTheCatAndSizedForTheBar) {
  TrayWorld world;
  world.writeWalkFrame(37, 778, 540);
  const KivoApp::TrayController& tray = world.makeTray();
  EXPECT_EQ(KivoApp::TrayCatAnimator::cropIn(QSize(778, 540)), QRect(56, 64, 572, 414));
  // 286 / 207 x 18 points, at the offscreen screen's one pixel per point.
  EXPECT_EQ(tray.iconImage().size(), QSize(25, 18));
  EXPECT_EQ(tray.iconImage().deviceIndependentSize(), QSizeF(25, 18));
}

// The smallest rectangle that holds every pixel of `image` that is not fully transparent.
QRect drawnArea(const QImage& image) {
  QRect drawn;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) {
        drawn |= QRect(x, y, 1, 1);
      }
    }
  }
  return drawn;
}

// The walk frames of the world, read as the tray reads them; one of them.
KivoApp::TrayCatAnimator::WalkFrame onlyFrame(const TrayWorld& world) {
  auto frames = KivoApp::TrayCatAnimator::frames(world.walkFolder());
  EXPECT_EQ(frames.size(), 1u);
  return frames.empty() ? KivoApp::TrayCatAnimator::WalkFrame{} : std::move(frames.front());
}

TEST(TrayIcon, TheCropKeepsItsProportionsCentredInTheIconBox) {
  struct Case {
    std::string name;
    QSize frame;
    double pixelRatio;
    QSize icon;  // 286 / 207 x 18 points, in pixels
    QRect cat;   // the opaque crop within it
  };
  const std::vector<Case> cases{
      // The shipped frames' size: a 213 x 207 crop, narrower than the box.
      {"ShippedFrame", {288, 270}, 1, {25, 18}, {3, 0, 18, 18}},
      {"ShippedFrameOnADoubleDensityScreen", {288, 270}, 2, {50, 36}, {6, 0, 37, 36}},
      {"ReferenceProportions", {778, 540}, 1, {25, 18}, {0, 0, 24, 18}},
      // A crop wider than the box fills its width, centred from top to bottom.
      {"WideFrame", {778, 270}, 1, {25, 18}, {0, 4, 25, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrayWorld world;
    world.writeWalkFrame(37, c.frame.width(), c.frame.height());
    const QImage icon = KivoApp::TrayCatAnimator::icon(
        onlyFrame(world), KivoApp::TrayCatAnimator::iconPixels(18, c.pixelRatio), c.pixelRatio);
    EXPECT_EQ(icon.size(), c.icon);
    EXPECT_DOUBLE_EQ(icon.devicePixelRatio(), c.pixelRatio);
    EXPECT_EQ(drawnArea(icon), c.cat);
  }
}

// Three opaque colours and a transparent one in 9-pixel cells, as the shipped art has: any
// filter that blends them makes colours or alphas the frame does not have.
const std::vector<QRgb> kArtPalette{qRgba(200, 30, 30, 255), qRgba(20, 160, 60, 255),
                                    qRgba(30, 40, 220, 255), qRgba(0, 0, 0, 0)};

// A shipped-size walk frame of kArtPalette cells.
KivoApp::RgbaImage cellArt() {
  constexpr int kCell = 9;
  KivoApp::RgbaImage frame = KivoApp::RgbaImage::transparent(288, 270);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const QRgb colour = kArtPalette[((x / kCell) + 2 * (y / kCell)) % kArtPalette.size()];
      const std::size_t at = frame.offset(x, y);
      frame.pixels[at] = static_cast<uint8_t>(qRed(colour));
      frame.pixels[at + 1] = static_cast<uint8_t>(qGreen(colour));
      frame.pixels[at + 2] = static_cast<uint8_t>(qBlue(colour));
      frame.pixels[at + 3] = static_cast<uint8_t>(qAlpha(colour));
    }
  }
  return frame;
}

// The colours of `image`, every fully transparent pixel as one.
std::set<QRgb> coloursOf(const QImage& image) {
  const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
  std::set<QRgb> colours;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      colours.insert(qAlpha(plain.pixel(x, y)) == 0 ? qRgba(0, 0, 0, 0) : plain.pixel(x, y));
    }
  }
  return colours;
}

void expectOnlyArtColours(const QImage& icon) {
  for (const QRgb colour : coloursOf(icon)) {
    EXPECT_THAT(kArtPalette, Contains(colour)) << std::hex << colour;
  }
}

TEST(TrayIcon, ThePixelArtStaysCrisp) {
  for (const double pixelRatio : {1.0, 2.0}) {
    SCOPED_TRACE(pixelRatio);
    TrayWorld world;
    world.writeWalkFrame(40, cellArt());
    const QImage icon = KivoApp::TrayCatAnimator::icon(
        onlyFrame(world), KivoApp::TrayCatAnimator::iconPixels(18, pixelRatio), pixelRatio);
    expectOnlyArtColours(icon);
    EXPECT_EQ(coloursOf(icon).size(), kArtPalette.size()) << "a colour of the art went missing";
  }
}

// An icon of one shipped-size walk frame, as a tray host takes it: painted into its slot (an
// XEmbed tray) or as a pixmap of a size it picks (a StatusNotifierItem host).
struct IconRequest {
  std::string name;
  bool painted;       // else asked for as a pixmap
  QSize size;         // the slot, or the pixmap's size
  double pixelRatio;  // of the painted slot
  QSize pixels;       // of the picture the host gets
  QRect cat;          // the opaque crop within it
};

QImage requested(const QIcon& icon, const IconRequest& request) {
  if (!request.painted) {
    return icon.pixmap(request.size).toImage();
  }
  QImage slot(request.size * request.pixelRatio, QImage::Format_ARGB32_Premultiplied);
  slot.setDevicePixelRatio(request.pixelRatio);
  slot.fill(Qt::transparent);
  QPainter painter(&slot);
  icon.paint(&painter, QRect(QPoint(0, 0), request.size));
  return slot;
}

TEST(TrayIcon, TheHostGetsTheCatDrawnAtExactlyTheSizeItAsksFor) {
  // The 213 x 207 crop in the largest 286 x 207 box of the slot, both centred.
  const std::vector<IconRequest> requests{
      {"TrayerSlot", true, {22, 22}, 1, {22, 22}, {3, 3, 16, 16}},
      {"TrayerSlotOnADoubleDensityScreen", true, {22, 22}, 2, {44, 44}, {6, 6, 32, 32}},
      {"BarHighSlot", true, {25, 18}, 1, {25, 18}, {3, 0, 18, 18}},
      {"SmallPixmap", false, {16, 16}, 1, {16, 16}, {2, 2, 12, 12}},
      {"LargePixmap", false, {32, 32}, 1, {32, 32}, {4, 4, 23, 23}},
      {"PanelPixmap", false, {48, 48}, 1, {48, 48}, {6, 6, 36, 35}},
  };
  for (const IconRequest& request : requests) {
    SCOPED_TRACE(request.name);
    TrayWorld opaque;
    opaque.writeWalkFrame(37, 288, 270);
    const QImage shape = requested(QIcon(new KivoApp::TrayIconEngine(onlyFrame(opaque))), request);
    EXPECT_EQ(shape.size(), request.pixels);
    EXPECT_EQ(drawnArea(shape), request.cat);

    TrayWorld art;
    art.writeWalkFrame(37, cellArt());
    expectOnlyArtColours(requested(QIcon(new KivoApp::TrayIconEngine(onlyFrame(art))), request));
  }
}

TEST(TrayIcon, EachSizeOfAFrameIsDrawnOnceAndKept) {
  TrayWorld world;
  world.writeWalkFrame(37, 288, 270);
  auto* engine = new KivoApp::TrayIconEngine(onlyFrame(world));
  const QIcon icon(engine);
  const qint64 first = icon.pixmap(QSize(22, 22)).cacheKey();
  EXPECT_EQ(icon.pixmap(QSize(22, 22)).cacheKey(), first) << "drawn again";
  EXPECT_NE(icon.pixmap(QSize(32, 32)).cacheKey(), first);
  EXPECT_EQ(engine->keptSizes(), 2u);
  // A slot that keeps changing does not pile up pixmaps.
  for (int side = 10; side < 20; ++side) {
    icon.pixmap(QSize(side, side));
  }
  EXPECT_EQ(engine->keptSizes(), KivoApp::TrayIconEngine::kKeptSizes);
}

TEST(TrayIcon, EveryWalkCycleShowsTheIconsOfTheFirst) {
  TrayWorld world;
  writeShadedWalk(world);
  const KivoApp::TrayController& tray = world.makeTray();
  std::vector<qint64> shown;
  for (int tick = 0; tick < 2 * 13; ++tick) {
    shown.push_back(tray.statusItem().icon().pixmap(QSize(22, 22)).cacheKey());
    world.trayLoop().advance(0.1);
  }
  const std::vector<qint64> firstCycle(shown.begin(), shown.begin() + 13);
  EXPECT_EQ(std::set<qint64>(firstCycle.begin(), firstCycle.end()).size(), 13u);
  EXPECT_EQ(std::vector<qint64>(shown.begin() + 13, shown.end()), firstCycle);
}

TEST(TrayIcon, CropGrowsToWholePixelsWithinTheFrame) {
  struct Case {
    QSize frame;
    QRect crop;
  };
  for (const Case& c : std::vector<Case>{{{389, 270}, {28, 32, 286, 207}},
                                         {{100, 100}, {7, 11, 74, 78}},
                                         {{1, 1}, {0, 0, 1, 1}}}) {
    EXPECT_EQ(KivoApp::TrayCatAnimator::cropIn(c.frame), c.crop) << c.frame.width();
  }
}

TEST(TrayIcon, UnreadableFramesAreSkippedWithoutBlocking) {
  TrayWorld world;
  world.writeWalkFrame(40, 389, 270);
  const auto folder = world.walkFolder();
  ASSERT_EQ(::mkfifo((folder / "frame_037.png").c_str(), 0600), 0);
  std::ofstream(folder / "frame_038.png", std::ios::binary) << craftedPngHeader(100000, 100000);
  // Larger than the catalogue reads, without taking the disk space.
  std::ofstream(folder / "frame_039.png", std::ios::binary) << craftedPngHeader(389, 270);
  std::filesystem::resize_file(folder / "frame_039.png", (64 << 20) + 1);
  std::ofstream(folder / "frame_041.png", std::ios::binary) << "not a png";
  std::filesystem::create_directory(folder / "frame_042.png");
  // A header that reads, without the image data: it does not decode, so it is not counted.
  std::ofstream(folder / "frame_043.png", std::ios::binary) << craftedPngHeader(389, 270);

  world.makeTray();
  EXPECT_THAT(world.lines(), Contains(loadedLine(1)));
}

TEST(TrayIcon, WithoutWalkFramesTheHeadShows) {
  TrayWorld world;
  const KivoApp::TrayController& tray = world.makeTray();
  EXPECT_THAT(world.lines(), Contains(loadedLine(0)));
  EXPECT_EQ(tray.iconImage().size(), QSize(54, 54));
  EXPECT_DOUBLE_EQ(tray.iconImage().deviceIndependentSize().width(), 18);
  EXPECT_FALSE(tray.statusItem().icon().isNull());
  EXPECT_EQ(world.trayLoop().pendingTimers(), 0u);
}

TEST(TrayIcon, TheWalkFolderIsTheFirstCandidateThatHasOne) {
  struct Case {
    std::string name;
    std::vector<std::string> walkFolders;  // below the test folder
    bool resources;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases{
      {"BundleFirst",
       {"bin/kivo_KivoApp.bundle/sprites/walk", "share/kivo/sprites/walk"},
       true,
       "bin/kivo_KivoApp.bundle/sprites/walk"},
      {"InstalledSet", {"share/kivo/sprites/walk"}, true, "share/kivo/sprites/walk"},
      {"BundleInResources",
       {"share/kivo/kivo_KivoApp.bundle/sprites/walk"},
       true,
       "share/kivo/kivo_KivoApp.bundle/sprites/walk"},
      {"NoResourcesFolder", {"share/kivo/sprites/walk"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // A sprite folder without a walk folder is passed over.
    folder.makeFolder("bin/kivo_KivoApp.bundle/sprites/groom");
    for (const auto& walk : c.walkFolders) {
      folder.makeFolder(walk);
    }
    KivoApp::BundleLocation location{.bundleFolder = folder.path() / "bin", .resourcesFolder = {}};
    if (c.resources) {
      location.resourcesFolder = folder.path() / "share" / "kivo";
    }
    const auto found = KivoApp::TrayCatAnimator::walkDir(location);
    EXPECT_EQ(found, c.found ? std::optional(folder.path() / *c.found) : std::nullopt);
  }
}

// The head over a tray background: how many pixels differ clearly in lightness from it.
int pixelsStandingOut(const QImage& head, QColor tray) {
  QImage shown(head.size(), QImage::Format_ARGB32);
  shown.fill(tray);
  QPainter(&shown).drawImage(QPoint(0, 0), head);
  int count = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      count += std::abs(qGray(shown.pixel(x, y)) - qGray(tray.rgb())) > 128 ? 1 : 0;
    }
  }
  return count;
}

TEST(CatHead, ShowsOnDarkAndLightTrays) {
  const auto head = KivoApp::CatHeadIcon::render(54, false);
  ASSERT_TRUE(head);
  for (const QColor tray : {QColor(20, 20, 20), QColor(30, 30, 60), QColor(240, 240, 240)}) {
    EXPECT_GT(pixelsStandingOut(*head, tray), 100) << tray.name().toStdString();
  }
}

TEST(CatHead, EyesAreHolesThatCloseWhenBlinking) {
  constexpr int kSide = 72;  // 2 pixels per unit
  const auto open = KivoApp::CatHeadIcon::render(kSide, false);
  const auto blink = KivoApp::CatHeadIcon::render(kSide, true);
  ASSERT_TRUE(open && blink);
  // Units (x, y) from the bottom left to pixels from the top left.
  const auto alphaAt = [](const QImage& image, double x, double y) {
    return qAlpha(image.pixel(static_cast<int>(x * 2), kSide - 1 - static_cast<int>(y * 2)));
  };
  EXPECT_EQ(alphaAt(*open, 14, 19), 0) << "open eye, upper part";
  EXPECT_EQ(alphaAt(*blink, 14, 19), 255) << "closed eye, upper part";
  EXPECT_EQ(alphaAt(*blink, 14, 17), 0) << "closed eye slit";
  EXPECT_EQ(alphaAt(*open, 18, 11), 0) << "nose";
  EXPECT_EQ(alphaAt(*open, 18, 6), 255) << "chin";
  EXPECT_EQ(alphaAt(*open, 1, 1), 0) << "corner";
}

TEST(CatHead, AnEmptySizeDrawsNothing) {
  EXPECT_FALSE(KivoApp::CatHeadIcon::render(0, false));
  EXPECT_FALSE(KivoApp::CatHeadIcon::image(false, 0));
  const auto icon = KivoApp::CatHeadIcon::image(false, 18.5);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width(), 56);  // 55.5 rounds away from zero
}

}  // namespace
}  // namespace KivoTest
