#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/view/CatView.h"
#include "KivoApp/view/ControlBarView.h"
#include "tests/support/view/CatViewInspector.h"
#include "tests/support/view/PanelWorld.h"
#include "tests/support/view/ViewWorld.h"

namespace KivoApp {
namespace {

using KivoTest::ViewWorld;

constexpr double kScale = SpriteLibrary::globalScale();

// Pixel helpers over a picture of the view (top-left origin, device pixels).
bool inked(const QImage& image, QPoint p) {
  return qAlpha(image.pixel(p)) > 0;
}

// The smallest device-pixel rectangle around every pixel `keep` accepts within `area`.
template <typename Keep>
QRect boxOf(const QImage& image, Keep keep, QRect area = {}) {
  if (area.isNull()) {
    area = image.rect();
  }
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (keep(image.pixelColor(x, y))) {
        box = box.united(QRect(x, y, 1, 1));
      }
    }
  }
  return box;
}

int inkedCount(const QImage& image, QRect area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += inked(image, {x, y}) ? 1 : 0;
    }
  }
  return count;
}

// A view-coordinate rectangle (bottom-left) as device pixels of a picture of the view.
QRect deviceRect(const CatView& view, const Rect& r, double scale = 1) {
  const double top = view.height() - r.maxY();
  return QRectF(r.x * scale, top * scale, r.width * scale, r.height * scale).toAlignedRect();
}

// What a window without a compositor shows of `picture` cut to `shape`: its pixels inside the
// shape, the desktop's colour `behind` elsewhere.
QImage shownOver(const QImage& picture, const QRegion& shape, QColor behind) {
  QImage shown(picture.size(), QImage::Format_RGB32);
  shown.fill(behind);
  for (const QRect& r : shape) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        shown.setPixel(x, y, picture.pixel(x, y) | 0xFF000000u);
      }
    }
  }
  return shown;
}

bool nearColour(QColor a, QColor b, int tolerance = 2) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The desktop behind a window without a compositor, unlike anything the view draws.
const QColor kDesktop(0x33, 0x66, 0xcc);

class CatViewDrawingTest : public ::testing::Test {
 protected:
  // The live snapshot: the tests draw states without driving the engine there.
  PetSnapshot& snapshot() { return world.world().inspect().snapshot(); }

  // The non-breathing clip "groom" as the active clip.
  void holdClip(const std::string& clip, bool mirrored = false) {
    snapshot().activeAnimation = clip;
    snapshot().mirrored = mirrored;
  }

  ViewWorld world;
  CatViewInspector inspect{world.view()};
  CatView& view = world.view();
};

TEST_F(CatViewDrawingTest, GeometryFollowsTheSpriteSetAndTheIdleBar) {
  SpriteLibrary& sprites = world.world().sprites();
  const double stageW = std::ceil(ViewWorld::kFrameWidth * kScale);
  const double stageH = std::ceil(ViewWorld::kFrameHeight * kScale);
  const double head = kScale * (ViewWorld::kFrameHeight - 35);
  const double barWidth = ControlBarView::width(ControlBarView::ActivityState::none);

  EXPECT_EQ(CatView::controlBarReserve(), 151);
  EXPECT_DOUBLE_EQ(CatView::idleHeadOffset(sprites), head);
  const Size preferred = CatView::preferredSize(sprites);
  EXPECT_DOUBLE_EQ(preferred.width, std::max(stageW + 28, barWidth + 8));
  EXPECT_DOUBLE_EQ(preferred.height, std::max(stageH, head + 4 + 64) + 151 + 6);
  EXPECT_EQ(inspect.stage(), (Rect{(view.width() - stageW) / 2, 151, stageW, stageH}));
  EXPECT_DOUBLE_EQ(inspect.catVisibleLeftX(),
                   inspect.stage().x + (stageW - ViewWorld::kFrameWidth * kScale) / 2);
}

TEST_F(CatViewDrawingTest, AViewWithoutControllerDrawsNothingAndIsNeverHit) {
  view.controller.reset();
  const QImage picture = inspect.render();
  EXPECT_TRUE(boxOf(picture, [](QColor c) { return c.alpha() > 0; }).isNull());
  const Rect stage = inspect.stage();
  EXPECT_FALSE(inspect.catHit({stage.midX(), stage.midY()}, 0));
  EXPECT_EQ(inspect.hitContentRect(), stage);
}

TEST_F(CatViewDrawingTest, DrawsTheFrameCentredOnTheStageAndMirroredOnRequest) {
  holdClip("groom");
  const Rect stage = inspect.stage();
  const double drawnLeft = stage.minX() + (stage.width - ViewWorld::kFrameWidth * kScale) / 2;
  const auto colourAt = [&](const QImage& image, double sx) {
    // `sx` sprite columns in, halfway up the opaque block.
    const double x = drawnLeft + (sx + 0.5) * kScale;
    const double y = stage.minY() + 20 * kScale;
    return image.pixelColor(QPoint(static_cast<int>(x), view.height() - 1 - static_cast<int>(y)));
  };
  const QImage plain = inspect.render();
  EXPECT_GT(colourAt(plain, 20).red(), 200) << "left half red";
  EXPECT_GT(colourAt(plain, 70).blue(), 200) << "right half blue";
  EXPECT_EQ(colourAt(plain, 3).alpha(), 0) << "transparent margin";

  holdClip("groom", /*mirrored=*/true);
  const QImage mirrored = inspect.render();
  EXPECT_GT(colourAt(mirrored, 20).blue(), 200);
  EXPECT_GT(colourAt(mirrored, 70).red(), 200);
  // The mirrored frame occupies the same rectangle.
  const auto opaque = [](QColor c) { return c.alpha() == 255; };
  EXPECT_EQ(boxOf(mirrored, opaque).size(), boxOf(plain, opaque).size());
}

TEST_F(CatViewDrawingTest, TheCroppedFrameDrawsThePixelsOfTheWholeFrameScaled) {
  // The catalogue keeps only the frame's opaque block; the picture must be the whole frame
  // (transparent margins included, which the smooth filter blends into the block's edges)
  // scaled to whole device pixels, its feet on the stage and centred.
  const RgbaImage whole = ViewWorld::catFrame();
  const QImage frame(whole.pixels.data(), whole.width, whole.height, whole.width * 4,
                     QImage::Format_RGBA8888_Premultiplied);
  for (const double scale : {1.0, 1.5, 2.0}) {
    for (const bool mirrored : {false, true}) {
      SCOPED_TRACE("scale " + std::to_string(scale) + (mirrored ? ", mirrored" : ""));
      holdClip("groom", mirrored);
      const QImage picture = inspect.render(scale);
      const Rect stage = inspect.stage();
      const double width = ViewWorld::kFrameWidth * kScale;
      const QSize device(static_cast<int>(std::lround(width * scale)),
                         static_cast<int>(std::lround(ViewWorld::kFrameHeight * kScale * scale)));
      const QPoint topLeft(
          static_cast<int>(std::round((stage.minX() + (stage.width - width) / 2) * scale)),
          static_cast<int>(std::round((view.height() - stage.minY()) * scale)) - device.height());
      QImage expected(picture.size(), QImage::Format_ARGB32_Premultiplied);
      expected.fill(Qt::transparent);
      QPainter(&expected).drawImage(
          topLeft, frame.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .mirrored(mirrored, false));
      int differing = 0;
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
          differing += picture.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        }
      }
      EXPECT_EQ(differing, 0) << "device pixels unlike the whole frame's";
    }
  }
}

struct HitCase {
  const char* label;
  double sx;  // sprite columns from the frame's left edge (fractions allowed)
  double sy;  // sprite rows from the frame's bottom edge
  double slack;
  bool mirrored;
  bool hit;
};

TEST_F(CatViewDrawingTest, CatHitProbesTheRecordedMaskWithSlack) {
  // Opaque columns 10-79 and rows 20-107 from the top, i.e. rows 0-87 from the bottom.
  const std::vector<HitCase> cases{
      {"inside", 40, 40, 0, false, true},
      {"in the left margin", 5, 40, 0, false, false},
      {"4 points left of a visible pixel centre, slack 4", 10.5 - 4 / kScale, 40, 4, false, true},
      {"beyond slack left of the box", 10 - 4.2 / kScale, 40, 4, false, false},
      {"beyond slack above the box", 40, 88 + 4.2 / kScale, 4, false, false},
      {"hover slack reaches further", 10 - 11 / kScale, 40, 12, false, true},
      {"mirrored: right margin of the drawn image is opaque columns flipped", 85, 40, 0, true,
       false},
      {"mirrored: the flipped block", 15, 40, 0, true, true},
  };
  for (const auto& c : cases) {
    holdClip("groom", c.mirrored);
    inspect.render();
    const Rect stage = inspect.stage();
    const double left = stage.minX() + (stage.width - ViewWorld::kFrameWidth * kScale) / 2;
    EXPECT_EQ(inspect.catHit({left + c.sx * kScale, stage.minY() + c.sy * kScale}, c.slack), c.hit)
        << c.label;
  }
}

TEST_F(CatViewDrawingTest, ContentRectCoversTheVisiblePixelsAndMirrors) {
  holdClip("groom");
  inspect.render();
  const Rect stage = inspect.stage();
  const double left = stage.minX() + (stage.width - ViewWorld::kFrameWidth * kScale) / 2;
  const Rect expected{left + ViewWorld::kOpaqueLeft * kScale, stage.minY(),
                      (ViewWorld::kOpaqueRight + 1 - ViewWorld::kOpaqueLeft) * kScale,
                      (ViewWorld::kFrameHeight - ViewWorld::kOpaqueTop) * kScale};
  EXPECT_EQ(inspect.hitContentRect(), expected);

  holdClip("groom", /*mirrored=*/true);
  inspect.render();
  const int mirroredLeft = ViewWorld::kFrameWidth - 1 - ViewWorld::kOpaqueRight;
  EXPECT_DOUBLE_EQ(inspect.hitContentRect().x, left + mirroredLeft * kScale);
}

TEST_F(CatViewDrawingTest, QuietIdleBreathesInWholeDevicePixelsAroundTheFeet) {
  ASSERT_EQ(world.pet().snapshot().activeAnimation, "");
  const auto opaque = [](QColor c) { return c.alpha() == 255; };
  std::set<int> heights;
  std::set<int> bottoms;
  const QRect around = deviceRect(view, inspect.stage(), 2).adjusted(0, -8, 0, 8);
  // Over one breath (2 pi / 1.6 s), sampled at 10 Hz.
  for (int i = 0; i < 40; ++i) {
    const QRect box = boxOf(inspect.render(2), opaque, around);
    heights.insert(box.height());
    bottoms.insert(box.bottom());
    world.loop().advance(0.1);
  }
  // 1.2 % of 48 points at scale 2 is about 1.2 device pixels each way.
  EXPECT_THAT(heights, ::testing::SizeIs(::testing::AllOf(::testing::Ge(2u), ::testing::Le(3u))));
  EXPECT_EQ(bottoms.size(), 1u) << "the feet stay put";
}

TEST_F(CatViewDrawingTest, SleepLettersOnlyWhenSleepingWithoutAnActiveClip) {
  const Rect stage = inspect.stage();
  const QRect letters =
      deviceRect(view, {stage.maxX() - 18, stage.maxY(), 48, 40}).intersected(view.rect());
  const struct {
    PetState state;
    const char* active;
    bool letters;
  } cases[] = {
      {PetState::sleeping, "", true},
      {PetState::sleeping, "nap", false},  // an enter or exit clip still plays
      {PetState::idle, "", false},
  };
  for (const auto& c : cases) {
    snapshot().state = c.state;
    snapshot().activeAnimation = c.active;
    EXPECT_EQ(inkedCount(inspect.render(), letters) > 10, c.letters)
        << toString(c.state) << " with '" << c.active << "'";
  }
}

struct PercentCase {
  double progress;
  bool text;
};

// The spinner's blue (#007AFF), unlike the cat's pure blue.
bool spinnerBlue(QColor c) {
  return c.alpha() > 100 && c.blue() > 200 && c.green() > 60 && c.green() < 180 && c.red() < 80;
}

TEST_F(CatViewDrawingTest, BusySpinnerShowsAPercentageOnlyWhenItFits) {
  const std::vector<PercentCase> cases{
      {0.426, true},
      {0, true},
      {1.5, true},
      {-0.5, false},
      {std::numeric_limits<double>::quiet_NaN(), false},
      {1e17, false},  // x 100 does not fit in 64 bits
      {std::numeric_limits<double>::infinity(), false},
  };
  const Rect stage = inspect.stage();
  const QRect spinner =
      deviceRect(view, {stage.maxX() - 18, stage.maxY() - 18, 24, 24}).intersected(view.rect());
  const QRect percent =
      deviceRect(view, {stage.maxX() - 16, stage.maxY() - 26, 30, 10}).intersected(view.rect());
  snapshot().state = PetState::busy;
  const auto withProgress = [&](double progress) {
    snapshot().task = PetTask{.name = "build", .progress = progress, .startedAt = {}};
    return inspect.render();
  };
  const QImage spinnerOnly = withProgress(-1);
  for (const auto& c : cases) {
    const QImage picture = withProgress(c.progress);
    EXPECT_FALSE(boxOf(picture, spinnerBlue, spinner).isNull()) << "spinner for " << c.progress;
    EXPECT_EQ(picture.copy(percent) != spinnerOnly.copy(percent), c.text)
        << "percentage for " << c.progress;
  }
  snapshot().task.reset();
  EXPECT_TRUE(boxOf(inspect.render(), spinnerBlue, spinner).isNull()) << "busy without a task";
}

// The meow bubble's outline ink: opaque, dark.
bool meowInk(QColor c) {
  return c.alpha() == 255 && c.red() < 60 && c.green() < 60 && c.blue() < 60;
}

bool meowFill(QColor c) {
  return c.rgba() == QColor::fromRgbF(0.99f, 0.97f, 0.90f).rgba();
}

TEST_F(CatViewDrawingTest, MeowBubbleHasThePixelArtGeometry) {
  inspect.showMeow("meow", 1.8);
  const QImage picture = inspect.render();
  const Rect stage = inspect.stage();
  const QRect ink = boxOf(picture, meowInk);
  // 62 x 26 points, plus the tail's two rows below it.
  EXPECT_EQ(ink.width(), 62);
  EXPECT_EQ(ink.height(), 26 + 2 * 2);
  // Centred over the stage.
  EXPECT_NEAR(ink.center().x() + 0.5, stage.midX(), 1);
  // The corners are cut.
  EXPECT_EQ(qAlpha(picture.pixel(ink.topLeft())), 0);
  // The text, 23 font pixels of 2 points, sits 8 points in from the left and 6 up from the
  // bottom of the 62 x 26 body.
  const QRect body(ink.left(), ink.top(), 62, 26);
  const QRect text = boxOf(picture, meowInk, body.adjusted(2, 2, -2, -2));
  EXPECT_EQ(text.size(), QSize(46, 14));
  EXPECT_EQ(text.left() - body.left(), 8);
  EXPECT_EQ(body.bottom() - text.bottom(), 6);
}

TEST_F(CatViewDrawingTest, MeowBubbleStaysCrispAtFractionalScales) {
  for (const double scale : {1.5, 2.0}) {
    inspect.showMeow("mrrp~!", 1.8);
    const QImage picture = inspect.render(scale);
    const Rect stage = inspect.stage();
    const QRect above(0, 0, picture.width(), deviceRect(view, stage, scale).top() - 2);
    // Without antialiasing every pixel is fill, ink, shadow over nothing, or transparent.
    std::set<QRgb> colours;
    for (int y = above.top(); y <= above.bottom(); ++y) {
      for (int x = above.left(); x <= above.right(); ++x) {
        colours.insert(picture.pixel(x, y));
      }
    }
    EXPECT_LE(colours.size(), 4u) << "scale " << scale;
  }
}

TEST_F(CatViewDrawingTest, MeowBubbleUsesPixelSizeOneInANarrowView) {
  view.resize(100, view.height());
  inspect.showMeow("mraow~~!", 1.8);  // t = 47: at m = 2 it would need 110 + 8 points
  const QImage picture = inspect.render();
  EXPECT_EQ(boxOf(picture, meowInk).width(), 47 + 8);
}

TEST_F(CatViewDrawingTest, MeowBubbleTakesPrecedenceOverSpeechUntilItEnds) {
  snapshot().bubbleText = "hello there";
  inspect.showMeow("meow", 1.8);
  const auto speech = [](QColor c) { return c.alpha() > 200 && c.red() > 200 && c.green() > 200; };
  const QImage withMeow = inspect.render();
  EXPECT_FALSE(boxOf(withMeow, meowFill).isNull());
  world.loop().advance(1.9);
  const QImage afterMeow = inspect.render();
  EXPECT_TRUE(boxOf(afterMeow, meowFill).isNull());
  EXPECT_FALSE(boxOf(afterMeow, speech).isNull()) << "the speech bubble is back";
}

TEST_F(CatViewDrawingTest, AtAWallOnlyTheSpeechBubbleShows) {
  world.pet().hideToWall(WallSide::right, false);
  world.loop().runPending();
  ASSERT_TRUE(world.pet().isWallHidden());
  inspect.showMeow("meow", 1.8);
  EXPECT_TRUE(boxOf(inspect.render(), meowFill).isNull());
  snapshot().bubbleText = "still here";
  const QImage picture = inspect.render();
  const QRect above(0, 0, picture.width(), deviceRect(view, inspect.stage()).top());
  EXPECT_GT(inkedCount(picture, above), 100);
}

TEST_F(CatViewDrawingTest, AHugeSpeechTextIsLaidOutAndRenderedOnce) {
  std::string huge;
  huge.reserve(4 << 20);
  while (huge.size() < (4u << 20)) {
    huge += "a long line of speech that runs far past the bubble's edge\n";
  }
  snapshot().bubbleText = huge;
  const uint64_t before = inspect.bubbleRenderings();
  const QImage first = inspect.render();
  for (int i = 0; i < 5; ++i) {
    world.loop().advance(1.0 / 30);
    inspect.render();
  }
  EXPECT_EQ(inspect.bubbleRenderings(), before + 1);
  // The bubble fills the view from its top margin down to the bottom edge.
  const QRect above(0, 0, first.width(), deviceRect(view, inspect.stage()).top());
  EXPECT_GT(inkedCount(first, above), above.width() * above.height() / 4);
}

struct LongSpeechCase {
  double scale;
  bool compositor;
};

TEST_F(CatViewDrawingTest, ASpeechTextWiderThanTheBubbleRunsOnToTheViewsEdge) {
  snapshot().bubbleText = "a long line of speech that runs on far past the bubble's right edge";
  const QColor label = QGuiApplication::palette().color(QPalette::WindowText);
  const auto glyph = [&](QColor c) { return c.alpha() > 128 && nearColour(c, label, 40); };
  const Rect stage = inspect.stage();
  for (const LongSpeechCase c : {LongSpeechCase{1, true}, {2, true}, {1, false}}) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + (c.compositor ? "" : ", shaped"));
    world.desktop().compositor = c.compositor;
    const uint64_t renderings = inspect.bubbleRenderings();
    QImage picture = c.compositor ? inspect.render(c.scale) : inspect.paint();
    if (!c.compositor) {
      picture = shownOver(picture, *world.desktop().boundingShapes.back(), kDesktop);
    }
    EXPECT_EQ(inspect.bubbleRenderings(), renderings + 1) << "rendered anew for this window";
    // Right of the widest bubble (the stage and 24 points) and its outline, above the stage.
    const double bubbleRight = stage.midX() + (stage.width + 24) / 2 + 1;
    const QRect beyond = QRectF(QPointF(bubbleRight * c.scale, 0),
                                QPointF(picture.width(), deviceRect(view, stage, c.scale).top()))
                             .toAlignedRect();
    const QRect text = boxOf(picture, glyph, beyond);
    ASSERT_FALSE(text.isNull()) << "no text right of the bubble";
    EXPECT_GE(text.right(), picture.width() - 8 * c.scale) << "the text stops short of the edge";
  }
}

TEST(CatViewBarDrawingTest, TheBarKeepsItsRoundedCornersWithAndWithoutACompositor) {
  for (const bool compositor : {true, false}) {
    SCOPED_TRACE(compositor ? "compositor" : "shaped");
    KivoTest::PanelWorld world;
    world.placeAt({800, 300});
    world.panel().show();
    world.desktop().compositor = compositor;
    world.desktop().movePointer(world.catPoint());
    world.tick(0.5);
    CatViewInspector inspect(world.view());
    const ControlBarView* bar = inspect.shownBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->opacity(), 1);
    const QImage picture = inspect.paint();
    const QRect frame = bar->geometry();
    // Shown: with a compositor a pixel with alpha, without one a pixel inside the window's shape.
    const auto shows = [&](QPoint p) {
      return compositor ? qAlpha(picture.pixel(p)) > 0
                        : world.desktop().boundingShapes.back()->contains(p);
    };
    for (const QPoint corner :
         {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
      EXPECT_FALSE(shows(corner)) << "corner " << corner.x() << "," << corner.y();
    }
    EXPECT_TRUE(shows(QPoint(frame.left() + 3, frame.center().y()))) << "the bar's padding";
  }
}

TEST_F(CatViewDrawingTest, WithoutACompositorTheShapeFollowsTheOpaquePicture) {
  holdClip("groom");
  world.desktop().compositor = false;
  const QImage painted = inspect.paint();
  ASSERT_EQ(world.desktop().boundingShapes.size(), 1u);
  const std::optional<QRegion> shape = world.desktop().boundingShapes.back();
  ASSERT_TRUE(shape.has_value());
  const auto opaque = [](QColor c) { return c.alpha() == 255; };
  EXPECT_EQ(shape->boundingRect(), boxOf(painted, opaque));
  // Everything inside is opaque (no dark fringe over black), everything outside transparent.
  for (int y = 0; y < painted.height(); ++y) {
    for (int x = 0; x < painted.width(); ++x) {
      const int alpha = qAlpha(painted.pixel(x, y));
      ASSERT_TRUE(shape->contains(QPoint(x, y)) ? alpha == 255 : alpha == 0) << x << "," << y;
    }
  }
  // The same picture sends no new shape; a meow bubble adds to it.
  inspect.paint();
  EXPECT_EQ(world.desktop().boundingShapes.size(), 1u);
  inspect.showMeow("meow", 1.8);
  inspect.paint();
  ASSERT_EQ(world.desktop().boundingShapes.size(), 2u);
  EXPECT_GT(world.desktop().boundingShapes.back()->boundingRect().height(),
            shape->boundingRect().height());
  // A compositor that arrives takes the shape away.
  world.desktop().compositor = true;
  inspect.paint();
  ASSERT_EQ(world.desktop().boundingShapes.size(), 3u);
  EXPECT_FALSE(world.desktop().boundingShapes.back().has_value());
}

struct CutTextCase {
  const char* what;
  PetState state;
  double progress;  // of the busy task; the picture without the text has progress -1
  QColor colour;    // what its glyphs show without a compositor
};

TEST_F(CatViewDrawingTest, WithoutACompositorTextKeepsItsWeightAndColour) {
  const QPalette palette = QGuiApplication::palette();
  const QColor label = palette.color(QPalette::WindowText);
  const QColor window = palette.color(QPalette::Window);
  // The secondary label colour, half the label's, as it shows over the window background.
  const QColor secondary((label.red() + window.red()) / 2, (label.green() + window.green()) / 2,
                         (label.blue() + window.blue()) / 2);
  const std::vector<CutTextCase> cases{
      {"busy percentage", PetState::busy, 0.426, label},
      {"sleep letters", PetState::sleeping, 0, secondary},
  };
  inspect.setSpinnerPhase(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each picture with a compositor (translucent) and without one (cut to its shape, as shown).
    const auto pictures = [&](bool text) {
      snapshot().state = text || c.state == PetState::busy ? c.state : PetState::idle;
      snapshot().task.reset();
      if (c.state == PetState::busy) {
        snapshot().task =
            PetTask{.name = "build", .progress = text ? c.progress : -1, .startedAt = {}};
      }
      world.desktop().compositor = true;
      const QImage translucent = inspect.paint();
      world.desktop().compositor = false;
      const QImage cut = inspect.paint();
      return std::pair(translucent,
                       shownOver(cut, *world.desktop().boundingShapes.back(), kDesktop));
    };
    const auto [bare, bareShown] = pictures(false);
    const auto [translucent, shown] = pictures(true);
    // Where nothing else is drawn: the translucent glyphs' alpha, which is the text colour's
    // alpha where a glyph covers a pixel whole, and the glyph pixels shown without a compositor.
    std::vector<int> alphas;
    int glyphPixels = 0;
    int offColour = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const bool glyph = shown.pixel(x, y) != bareShown.pixel(x, y);
        offColour += glyph && !nearColour(shown.pixelColor(x, y), c.colour) ? 1 : 0;
        if (qAlpha(bare.pixel(x, y)) == 0) {
          alphas.push_back(qAlpha(translucent.pixel(x, y)));
          glyphPixels += glyph ? 1 : 0;
        }
      }
    }
    const int whole = *std::max_element(alphas.begin(), alphas.end());
    ASSERT_GT(whole, 0);
    double coverage = 0;  // in whole glyph pixels
    for (const int alpha : alphas) {
      coverage += static_cast<double>(alpha) / whole;
    }
    ASSERT_GT(coverage, 20);
    EXPECT_EQ(offColour, 0) << "glyph pixels in another colour";
    // As heavy as the antialiased glyphs: not swollen by their faint edges, nor lost.
    EXPECT_LT(glyphPixels, coverage * 1.3);
    EXPECT_GT(glyphPixels, coverage * 0.7);
  }
}

TEST_F(CatViewDrawingTest, WithoutACompositorTheMeowBubbleCastsNoBlackShadow) {
  inspect.showMeow("meow", 1.8);
  const QImage translucent = inspect.paint();
  world.desktop().compositor = false;
  const QImage cut = inspect.paint();
  const QImage shown = shownOver(cut, *world.desktop().boundingShapes.back(), kDesktop);
  // The shadow falls 2 points right of and below the 62 x 26 body; the tail's ink lies there too.
  const QRect ink = boxOf(translucent, meowInk);
  const QRect body(ink.left(), ink.top(), 62, 26);
  const QRegion shadow = QRegion(body.translated(2, 2)) - QRegion(body);
  int shadowPixels = 0;
  int black = 0;
  for (const QRect& r : shadow) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        if (!meowInk(translucent.pixelColor(x, y))) {
          ++shadowPixels;
          black += nearColour(shown.pixelColor(x, y), Qt::black, 60) ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(shadowPixels, 60);
  EXPECT_EQ(black, 0) << "near-black pixels where the shadow falls";
}

TEST_F(CatViewDrawingTest, WithoutACompositorAPartialRepaintKeepsTheShapeOfTheWholePicture) {
  holdClip("twitch");
  world.desktop().compositor = false;
  inspect.paint();
  world.loop().advance(0.25);
  const std::optional<QRect> area = inspect.changedArea();
  ASSERT_TRUE(area.has_value());
  QImage partly(view.size(), QImage::Format_ARGB32_Premultiplied);
  partly.fill(Qt::transparent);
  view.render(&partly, area->topLeft(), QRegion(*area));  // the area drawn where it is
  const QRegion afterPartly = *world.desktop().boundingShapes.back();
  // The same pixels and shape as a picture composed whole.
  world.desktop().compositor = true;
  inspect.paint();
  world.desktop().compositor = false;
  const QImage whole = inspect.paint();
  EXPECT_EQ(*world.desktop().boundingShapes.back(), afterPartly);
  EXPECT_EQ(partly.copy(*area), whole.copy(*area));
  EXPECT_NE(whole.copy(*area), inspect.render().copy(*area)) << "edge pixels drawn opaque";
}

TEST_F(CatViewDrawingTest, PictureChangesOnlyWhenSomethingDrawnChanges) {
  holdClip("groom");
  inspect.render();
  world.loop().advance(1.0 / 30);
  EXPECT_FALSE(inspect.pictureChanged()) << "a held one-frame clip";
  inspect.showMeow("meow", 1.8);
  EXPECT_TRUE(inspect.pictureChanged());
  inspect.render();
  world.loop().advance(2);
  EXPECT_TRUE(inspect.pictureChanged()) << "the meow ended";
}

TEST_F(CatViewDrawingTest, OnlyAFrameThatLooksDifferentIsRepaintedAndOnlyWhereItIsDrawn) {
  holdClip("twitch");
  inspect.render();
  world.loop().advance(0.15);
  EXPECT_EQ(inspect.changedArea(), std::nullopt) << "the next frame is the same picture";
  world.loop().advance(0.1);
  // The twitch clears the top-right opaque pixel: only around it is repainted.
  const QRect content = deviceRect(view, inspect.hitContentRect());
  const std::optional<QRect> area = inspect.changedArea();
  ASSERT_TRUE(area.has_value());
  EXPECT_TRUE(area->contains(QRect(content.right() - 1, content.top(), 2, 2)));
  EXPECT_LT(area->width() * 4, content.width());
  EXPECT_LT(area->height() * 4, content.height());
  inspect.render();
  EXPECT_EQ(inspect.changedArea(), std::nullopt);
  inspect.showMeow("meow", 1.8);
  EXPECT_EQ(inspect.changedArea(), view.rect()) << "anything else repaints the view";
}

TEST_F(CatViewDrawingTest, ADisplayPassWritesNoLogLine) {
  world.world().takeLines();
  world.pet().say("hello", 5);
  world.pet().startTask("build", 0.5);
  inspect.showMeow("meow", 1.8);
  const std::vector<std::string> before = world.world().takeLines();
  inspect.render();
  inspect.render(2);
  world.desktop().compositor = false;
  inspect.paint();
  EXPECT_THAT(world.world().takeLines(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace KivoApp
