/*
 * Picks the window with the largest area, then looks for a screen that both its sides reach.
 */
#include "KivoApp/shell/core/WindowGeometry.h"

namespace KivoApp::WindowGeometry {

bool coversScreen(const std::vector<WindowSize>& windows, const std::vector<WindowSize>& screens) {
  WindowSize kept;
  for (const WindowSize& window : windows) {
    // Strictly greater, so the earlier of equal areas stays; with no windows the 0 x 0 default
    // remains and fails the side check below.
    if (window.width * window.height > kept.width * kept.height) {
      kept = window;
    }
  }
  // Negated so that a NaN side never covers.
  if (!(kept.width > kSmallestSide && kept.height > kSmallestSide)) {
    return false;
  }
  for (const WindowSize& screen : screens) {
    if (kept.width >= screen.width - kCoverTolerance &&
        kept.height >= screen.height - kCoverTolerance) {
      return true;
    }
  }
  return false;
}

}  // namespace KivoApp::WindowGeometry
