// Where the cat is on the view: the alpha mask of the frame drawn last, placed on the stage, for
// the pixel hit tests of clicks and hover and for the visible part of the cat. CatPicture
// records it with every display pass; the pointer input and the control bar ask it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/view/Geometry.h"

namespace KivoApp {

// Main thread only. Geometry is in view coordinates: origin at the bottom left, y up.
class HitMask {
 public:
  // Records the mask of frame `index` of `action` as drawn on `stage`, shared with the
  // catalogue; true when the mask, its place or its mirroring changed. Without a mask the cat
  // has no visible part and nothing hits it.
  bool record(SpriteLibrary& sprites, const std::string& action, int64_t index, bool mirror,
              const Rect& stage);
  // True when `point` or one of its eight neighbours `slack` away lies on a visible pixel.
  bool hit(Point point, double slack) const;
  // The visible part of the cat; empty (width 0) without one.
  const Rect& contentRect() const { return contentRect_; }

 private:
  std::shared_ptr<const SpriteLibrary::AlphaMask> alpha_;
  Rect drawRect_;
  bool mirror_ = false;
  Rect contentRect_;
};

}  // namespace KivoApp
