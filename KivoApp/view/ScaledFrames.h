// Sprite frames scaled smoothly to device pixels once, the ones used last kept up to a number of
// frames, so that a display pass copies a frame instead of filtering it again. The bound counts
// frames, not bytes, so that a clip that fits at scale 1 still fits on a denser screen.
//
//   ScaledFrames frames(21);
//   const QImage& picture = frames.scaled(sprites.image("stand_sit", 3), QSize(160, 150), false);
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

// Main thread only, but for scale(). A frame is known by its decoded image: the catalogue hands out
// one image for identical frames, and an entry whose image the catalogue has dropped no longer
// matches.
class ScaledFrames {
 public:
  explicit ScaledFrames(std::size_t maxFrames) : maxFrames_(maxFrames) {}

  // `frame` scaled smoothly to `deviceSize` (premultiplied ARGB32), flipped left to right when
  // `mirror` is set. The image stays valid until the next call.
  const QImage& scaled(const std::shared_ptr<const SpriteFrame>& frame, QSize deviceSize,
                       bool mirror);
  // Frames scaled() has scaled itself so far.
  std::size_t framesScaled() const { return framesScaled_; }
  // Whether scaled() has that image at hand.
  bool has(const std::shared_ptr<const SpriteFrame>& frame, QSize deviceSize, bool mirror) const;
  // Keeps `image`, made by scale() elsewhere, as the one used last unless one is kept already.
  void keep(const std::shared_ptr<const SpriteFrame>& frame, QSize deviceSize, bool mirror,
            QImage image);
  // What scaled() hands out, made anew; `whole` is room for the frame drawn whole, reused. Any
  // thread.
  static QImage scale(const SpriteFrame& frame, QSize deviceSize, bool mirror,
                      std::vector<uint8_t>& whole);

 private:
  struct Entry {
    std::weak_ptr<const SpriteFrame> frame;
    const SpriteFrame* address = nullptr;
    QSize size;
    bool mirror = false;
    QImage image;
  };

  static bool holds(const Entry& entry, const std::shared_ptr<const SpriteFrame>& frame,
                    QSize deviceSize, bool mirror);
  void add(const std::shared_ptr<const SpriteFrame>& frame, QSize deviceSize, bool mirror,
           QImage image);

  std::size_t maxFrames_;
  std::list<Entry> entries_;  // most recently used first
  // The last frame drawn whole (premultiplied RGBA), its pages kept for the next one. Scaling
  // from a QImage over this buffer measured faster than from one owning its pixels.
  std::vector<uint8_t> whole_;
  std::size_t framesScaled_ = 0;
};

}  // namespace KivoApp
