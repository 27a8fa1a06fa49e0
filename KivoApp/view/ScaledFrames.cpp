#include "KivoApp/view/ScaledFrames.h"

#include <algorithm>

namespace KivoApp {

QImage ScaledFrames::drawWhole(const SpriteFrame& frame) {
  frame.wholeInto(whole_);
  return QImage(whole_.data(), frame.width, frame.height,
                static_cast<qsizetype>(RgbaImage::byteCount(frame.width, 1)),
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
  entries_.push_front({frame, frame.get(), deviceSize, mirror, std::move(image)});
  // The entry just made stays even with a bound of none.
  if (entries_.size() > std::max<std::size_t>(maxFrames_, 1)) {
    entries_.pop_back();
  }
  return entries_.front().image;
}

}  // namespace KivoApp
