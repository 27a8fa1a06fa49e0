/*
 * Renders a square icon from the first frame of the default idle clip, scaled so that its visible
 * pixels, not the whole frame, fill the square inside an even margin. A clip without a visible
 * first frame gives a Failure.
 */
#include "KivoApp/shell/core/AppIcon.h"

#include <algorithm>

#include "KivoApp/shell/core/RenderCanvas.h"

namespace KivoApp::AppIcon {

Result<RgbaImage> render(SpriteLibrary& sprites, int size) {
  sprites.loadAll();
  const std::string& clip = sprites.defaultIdle();
  const auto frame = sprites.image(clip, 0);
  const auto mask = sprites.alphaMask(clip, 0);
  if (!frame || !mask || !mask->hasContent) {
    return Failure{"the idle clip \"" + clip + "\" has no visible first frame"};
  }
  // The visible pixels' box, fitted and centred; the rest of the frame falls outside or stays
  // transparent.
  const double boxWidth = mask->maxCol - mask->minCol + 1;
  // The mask's bounds are inclusive, hence the 1: rows 10 to 109 are 100 high.
  const double boxHeight = mask->maxRow - mask->minRow + 1;
  const double margin = size * kMarginShare;
  const double scale = (size - 2 * margin) / std::max(boxWidth, boxHeight);
  const double left = margin + (size - 2 * margin - boxWidth * scale) / 2 - mask->minCol * scale;
  const double top = margin + (size - 2 * margin - boxHeight * scale) / 2 - mask->minRow * scale;
  const double height = frame->height * scale;
  RgbaImage icon = RgbaImage::transparent(size, size);
  // The top is measured down from the upper edge, y up from the lower one: size 256, top 20 and
  // height 200 give y 36.
  RenderCanvas::draw(
      icon, frame->whole(),
      {.x = left, .y = size - (top + height), .width = frame->width * scale, .height = height});
  return icon;
}

}  // namespace KivoApp::AppIcon
