// Sprite frames scaled smoothly to device pixels once, the ones used last kept up to a number of
// frames, so that a display pass copies a frame instead of filtering it again. The bound counts
// frames, not bytes, so that a clip that fits at scale 1 still fits on a denser screen.
//
//   ScaledFrames frames(21);
//   painter.drawImage(target, frames.scaled(sprites.image("stand_sit", 3), QSize(160, 150),
//   false));
#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "KivoApp/model/SpriteFrame.h"

namespace KivoApp {

// Main thread only. A frame is known by its decoded image: the catalogue hands out one image
// for identical frames, and an entry whose image the catalogue has dropped no longer matches.
class ScaledFrames {
 public:
  explicit ScaledFrames(std::size_t maxFrames) : maxFrames_(maxFrames) {}

  // `frame` scaled smoothly to `deviceSize` (premultiplied ARGB32), flipped left to right when
  // `mirror` is set. The image stays valid until the next call.
  const QImage& scaled(const std::shared_ptr<const SpriteFrame>& frame, QSize deviceSize,
                       bool mirror);

 private:
  struct Entry {
    std::weak_ptr<const SpriteFrame> frame;
    const SpriteFrame* address = nullptr;
    QSize size;
    bool mirror = false;
    QImage image;
  };

  // `frame` drawn whole into whole_ and seen through a QImage: the smooth filter must see the
  // transparent neighbours of the box's edges.
  QImage drawWhole(const SpriteFrame& frame);

  std::size_t maxFrames_;
  std::list<Entry> entries_;  // most recently used first
  // The last frame drawn whole (premultiplied RGBA), its pages kept for the next one. Scaling
  // from a QImage over this buffer measured faster than from one owning its pixels.
  std::vector<uint8_t> whole_;
};

}  // namespace KivoApp
