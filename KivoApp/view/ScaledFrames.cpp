/*
 * Looks a scaled picture up in a short list and filters the frame only on a miss. A hit moves its
 * entry to the front and a miss pushes a new one there, so the front is the image to hand out and
 * the back is the next to drop. A picture made by scale() elsewhere enters through keep(), and
 * scaled() then finds it without filtering.
 */
#include "KivoApp/view/ScaledFrames.h"

#include <algorithm>

namespace KivoApp {

QImage ScaledFrames::scale(const SpriteFrame& frame, QSize deviceSize, bool mirror,
                           std::vector<uint8_t>& whole) {
  // The frame drawn whole and seen through a QImage: the smooth filter must see the transparent
  // neighbours of the box's edges.
  frame.wholeInto(whole);
  // This QImage only borrows the bytes of `whole`. The change of format gives the result pixels of
  // its own, even when scaled() has no size to change, so the buffer can be reused.
  QImage image = QImage(whole.data(), frame.width, frame.height,
                        static_cast<qsizetype>(RgbaImage::byteCount(frame.width, 1)),
                        QImage::Format_RGBA8888_Premultiplied)
                     .scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (mirror) {
    image.mirror(true, false);
  }
  return image;
}

bool ScaledFrames::holds(const Entry& entry, const std::shared_ptr<const SpriteFrame>& frame,
                         QSize deviceSize, bool mirror) {
  // A new frame can be allocated where a freed one stood, so an equal address counts only while
  // the entry's weak reference is alive.
  return entry.address == frame.get() && !entry.frame.expired() && entry.size == deviceSize &&
         entry.mirror == mirror;
}

const QImage& ScaledFrames::scaled(const std::shared_ptr<const SpriteFrame>& frame,
                                   QSize deviceSize, bool mirror) {
  const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& each) {
    return holds(each, frame, deviceSize, mirror);
  });
  if (entry != entries_.end()) {
    entries_.splice(entries_.begin(), entries_, entry);
  } else {
    add(frame, deviceSize, mirror, scale(*frame, deviceSize, mirror, whole_));
    ++framesScaled_;
  }
  return entries_.front().image;
}

bool ScaledFrames::has(const std::shared_ptr<const SpriteFrame>& frame, QSize deviceSize,
                       bool mirror) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& each) { return holds(each, frame, deviceSize, mirror); });
}

void ScaledFrames::keep(const std::shared_ptr<const SpriteFrame>& frame, QSize deviceSize,
                        bool mirror, QImage image) {
  if (!has(frame, deviceSize, mirror)) {
    add(frame, deviceSize, mirror, std::move(image));
  }
}

void ScaledFrames::add(const std::shared_ptr<const SpriteFrame>& frame, QSize deviceSize,
                       bool mirror, QImage image) {
  entries_.push_front({frame, frame.get(), deviceSize, mirror, std::move(image)});
  // The entry just made stays even with a bound of none.
  if (entries_.size() > std::max<std::size_t>(maxFrames_, 1)) {
    entries_.pop_back();
  }
}

}  // namespace KivoApp
