#include "KivoApp/view/ScaledFrames.h"

#include <cstdint>
#include <cstring>

namespace KivoApp {

QImage ScaledFrames::drawWhole(const SpriteFrame& frame) {
  whole_.assign(RgbaImage::byteCount(frame.width, frame.height), 0);
  const RgbaImage& box = frame.box;
  const std::size_t rowBytes = RgbaImage::byteCount(frame.width, 1);
  for (int y = 0; y < box.height; ++y) {
    std::memcpy(whole_.data() + static_cast<std::size_t>(frame.boxTop + y) * rowBytes +
                    RgbaImage::byteCount(frame.boxLeft, 1),
                box.pixels.data() + box.offset(0, y), RgbaImage::byteCount(box.width, 1));
  }
  return QImage(whole_.data(), frame.width, frame.height, static_cast<qsizetype>(rowBytes),
                QImage::Format_RGBA8888_Premultiplied);
}

const QImage& ScaledFrames::scaled(const std::shared_ptr<const SpriteFrame>& frame,
                                   QSize deviceSize, bool mirror) {
  for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
    if (entry->address == frame.get() && !entry->frame.expired() && entry->size == deviceSize &&
        entry->mirror == mirror) {
      entries_.splice(entries_.begin(), entries_, entry);
      return entries_.front().image;
    }
  }
  QImage image = drawWhole(*frame)
                     .scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
