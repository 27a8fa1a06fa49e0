// The covers-the-screen test of context awareness: whether the largest window of the frontmost
// application is as large as a screen. Only sizes are compared, never positions.
//
//   WindowGeometry::coversScreen({{1914, 1074}}, {{1920, 1080}}) == true
#pragma once

#include <vector>

#include "KivoApp/shell/core/WindowListSource.h"

namespace KivoApp {

namespace WindowGeometry {

// How much smaller than a screen a window may be and still cover it, in points.
inline constexpr double kCoverTolerance = 6;
// A kept window this wide or high or smaller never covers a screen.
inline constexpr double kSmallestSide = 1;

// The largest of `windows` (the earlier one among equal areas) is at least each side of some
// screen minus kCoverTolerance, and larger than kSmallestSide both ways.
bool coversScreen(const std::vector<WindowSize>& windows, const std::vector<WindowSize>& screens);

}  // namespace WindowGeometry

}  // namespace KivoApp
