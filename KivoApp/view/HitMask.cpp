/*
 * Places a frame's alpha mask at the bottom centre of the stage and answers hit tests by mapping
 * view points back to mask cells. record() fixes the rectangle and mirroring that hit() later
 * undoes, and both take the same global scale.
 */
#include "KivoApp/view/HitMask.h"

#include <utility>

namespace KivoApp {

bool HitMask::record(SpriteLibrary& sprites, const std::string& action, int64_t index, bool mirror,
                     const Rect& stage) {
  // Holding the old mask keeps its address from being reused, so comparing the pointers at the end
  // tells reliably whether the mask was replaced.
  const auto alphaBefore = alpha_;
  const Rect drawRectBefore = drawRect_;
  const bool mirrorBefore = mirror_;
  auto mask = sprites.alphaMask(action, index);
  if (!mask) {
    alpha_.reset();
    contentRect_ = {};
  } else {
    const double scale = SpriteLibrary::globalScale();
    const int w = mask->width;
    const int h = mask->height;
    drawRect_ = {stage.minX() + (stage.width - scale * w) / 2, stage.minY(), scale * w, scale * h};
    mirror_ = mirror;
    if (mask->hasContent) {
      // Mirroring swaps the two ends: in a mask 100 wide, columns 10 to 30 become 69 to 89.
      const int c0 = mirror ? w - 1 - mask->maxCol : mask->minCol;
      const int c1 = mirror ? w - 1 - mask->minCol : mask->maxCol;
      // Mask rows count from the top but view y from the bottom: height 80 with maxRow 75 leaves 4
      // empty rows below the content.
      const int r0 = h - 1 - mask->maxRow;
      contentRect_ = {drawRect_.minX() + scale * c0, drawRect_.minY() + scale * r0,
                      scale * (c1 + 1 - c0), scale * (mask->maxRow - mask->minRow + 1)};
    } else {
      contentRect_ = {};
    }
    alpha_ = std::move(mask);
  }
  return alpha_ != alphaBefore || drawRect_ != drawRectBefore || mirror_ != mirrorBefore;
}

bool HitMask::hit(Point point, double slack) const {
  if (!alpha_ || !alpha_->hasContent || drawRect_.width <= 0 || drawRect_.height <= 0) {
    return false;
  }
  const double s = slack;
  const Point probes[] = {{0, 0}, {s, 0},  {-s, 0}, {0, s},  {0, -s},
                          {s, s}, {s, -s}, {-s, s}, {-s, -s}};
  const double scale = SpriteLibrary::globalScale();
  for (const Point offset : probes) {
    const double dx = point.x + offset.x - drawRect_.minX();
    const double dy = point.y + offset.y - drawRect_.minY();
    // The negated tests also reject NaN, which must not reach the integer casts below.
    if (!(dx >= 0) || !(dy >= 0) || dx >= drawRect_.width || dy >= drawRect_.height) {
      continue;
    }
    int column = static_cast<int>(dx / scale);
    const int rowFromBottom = static_cast<int>(dy / scale);
    const int row = alpha_->height - rowFromBottom - 1;
    if (mirror_) {
      column = alpha_->width - column - 1;
    }
    if (alpha_->covers(column, row)) {
      return true;
    }
  }
  return false;
}

}  // namespace KivoApp
