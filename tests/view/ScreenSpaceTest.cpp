#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/view/ScreenSpace.h"

namespace KivoApp {
namespace {

// The primary screen is the right one of two, its top 100 pixels below the left one's.
const std::vector<Desktop::Screen> kScreens{
    {.geometry = {1920, 100, 1920, 1080}, .availableGeometry = {1920, 100, 1920, 1040}},
    {.geometry = {0, 0, 1920, 1200}, .availableGeometry = {0, 0, 1920, 1200}},
};

TEST(ScreenSpace, MeasuresFromTheBottomLeftOfThePrimaryScreen) {
  const ScreenSpace space(kScreens);
  EXPECT_EQ(space.toQt({0, 0}), QPointF(1920, 1180));
  EXPECT_EQ(space.toQt({10, 1080}), QPointF(1930, 100));
  EXPECT_EQ(space.fromQt(QPointF(1920, 1180)), (Point{0, 0}));
  // The left screen lies left of the origin and reaches below it.
  EXPECT_EQ(space.fromQt(kScreens[1].geometry), (Rect{-1920, -20, 1920, 1200}));
  EXPECT_EQ(space.fromQt(kScreens[0].availableGeometry), (Rect{0, 40, 1920, 1040}));
}

TEST(ScreenSpace, ConvertsWindowOriginsThroughTheWindowHeight) {
  const ScreenSpace space(kScreens);
  // A 272 x 220 window whose bottom-left corner is 24 points above the primary's bottom edge.
  const QPoint topLeft = space.windowTopLeft({100, 24}, 220);
  EXPECT_EQ(topLeft, QPoint(2020, 1180 - 24 - 220));
  EXPECT_EQ(space.windowOrigin(topLeft, 220), (Point{100, 24}));
  // Fractions round to the nearest whole pixel.
  EXPECT_EQ(space.windowTopLeft({100.4, 24.6}, 220), QPoint(2020, 935));
}

TEST(ScreenSpace, ClampsWindowPositionsToWhatX11CanPlace) {
  const struct {
    double scale;
    int limit;
  } cases[] = {{1, 32767}, {2, 16383}, {1.5, 21844}};
  for (const auto& c : cases) {
    const ScreenSpace space(kScreens, c.scale);
    EXPECT_EQ(space.windowTopLeft({1e12, 1e12}, 220), QPoint(c.limit, -c.limit)) << c.scale;
    EXPECT_EQ(space.windowTopLeft({-1e300, -1e300}, 220), QPoint(-c.limit, c.limit)) << c.scale;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(ScreenSpace::isPlaceable({nan, 0}));
  EXPECT_FALSE(ScreenSpace::isPlaceable({0, -inf}));
  EXPECT_TRUE(ScreenSpace::isPlaceable({-1e300, 1e300}));
}

TEST(ScreenSpace, WithoutScreensOnlyFlipsY) {
  const ScreenSpace space(std::vector<Desktop::Screen>{});
  EXPECT_EQ(space.toQt({5, 7}), QPointF(5, -7));
}

TEST(ViewSpace, FlipsViewRectanglesByTheirUpperEdge) {
  const ViewSpace view(300);
  EXPECT_EQ(view.toWidget(Rect{10, 151, 50, 60}), QRectF(10, 300 - 211, 50, 60));
  EXPECT_EQ(view.fromWidget(QRectF(10, 89, 50, 60)), (Rect{10, 151, 50, 60}));
  EXPECT_EQ(view.toWidget(Point{3, 0}), QPointF(3, 300));
}

}  // namespace
}  // namespace KivoApp
