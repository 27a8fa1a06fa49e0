#include "KivoApp/view/ScaledFrames.h"

#include <QRgb>
#include <cstdint>

namespace KivoApp {
namespace {

// The whole frame, so that the filter sees the same neighbours at the box's edges, in the
// format the smooth scale works in and the view draws, so that neither converts it.
QImage wholeFrame(const SpriteFrame& frame) {
  QImage whole(frame.width, frame.height, QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::transparent);
  const RgbaImage& box = frame.box;
  for (int y = 0; y < box.height; ++y) {
    const uint8_t* from = box.pixels.data() + box.offset(0, y);
    auto* to = reinterpret_cast<QRgb*>(whole.scanLine(frame.boxTop + y)) + frame.boxLeft;
    for (int x = 0; x < box.width; ++x, from += RgbaImage::kChannels) {
      to[x] = qRgba(from[0], from[1], from[2], from[3]);
    }
  }
  return whole;
}

}  // namespace

const QImage& ScaledFrames::scaled(const std::shared_ptr<const SpriteFrame>& frame,
                                   QSize deviceSize, bool mirror) {
  for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
    if (entry->address == frame.get() && !entry->frame.expired() && entry->size == deviceSize &&
        entry->mirror == mirror) {
      entries_.splice(entries_.begin(), entries_, entry);
      return entries_.front().image;
    }
  }
  QImage image =
      wholeFrame(*frame).scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (mirror) {
    image.mirror(true, false);
  }
  bytes_ += static_cast<std::size_t>(image.sizeInBytes());
  entries_.push_front({frame, frame.get(), deviceSize, mirror, std::move(image)});
  // The entry just made stays even when it alone exceeds the bound.
  while (bytes_ > maxBytes_ && entries_.size() > 1) {
    bytes_ -= static_cast<std::size_t>(entries_.back().image.sizeInBytes());
    entries_.pop_back();
  }
  return entries_.front().image;
}

}  // namespace KivoApp
