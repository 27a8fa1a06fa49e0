/*
 * Turns the walk sprites on disk into tray icon images. A folder is found first, then its frames
 * are read in loop order and kept as checked PNG bytes with a crop scaled to each frame's own
 * size. Pixels are decoded only when an icon is drawn, which centres the crop in the slot without
 * distorting its shape.
 */
#include "KivoApp/shell/TrayCatAnimator.h"

#include <QPainter>
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "KivoApp/model/PngImage.h"
#include "KivoApp/model/RegularFile.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace KivoApp::TrayCatAnimator {
namespace {

std::filesystem::path frameFile(const std::filesystem::path& folder, int number) {
  std::array<char, 32> name{};
  std::snprintf(name.data(), name.size(), "frame_%03d.png", number);
  return folder / name.data();
}

// The frame's bytes and crop when it loads.
std::optional<WalkFrame> loadFrame(const std::filesystem::path& file) {
  auto bytes = readRegularFile(file, SpriteLibrary::kMaxFileBytes);
  if (!bytes) {
    return std::nullopt;
  }
  const auto size = PngImage::verify(*bytes);
  if (!size) {
    return std::nullopt;
  }
  const QRect crop = cropIn(QSize(size.value().width, size.value().height));
  if (crop.isEmpty()) {
    return std::nullopt;
  }
  return WalkFrame{std::move(*bytes), crop};
}

}  // namespace

std::optional<std::filesystem::path> walkDir(const BundleLocation& location) {
  // The first root with a "walk" entry wins. A root that cannot be examined counts as having none,
  // and the search goes on.
  for (const auto& root : spritesRootCandidates(location)) {
    std::error_code error;
    if (auto walk = root / "walk"; std::filesystem::exists(walk, error)) {
      return walk;
    }
  }
  return std::nullopt;
}

QRect cropIn(QSize pixels) {
  const double sx = static_cast<double>(pixels.width()) / kReferenceFrame.width();
  const double sy = static_cast<double>(pixels.height()) / kReferenceFrame.height();
  const int left = static_cast<int>(std::floor(kCropRect.x() * sx));
  const int top = static_cast<int>(std::floor(kCropRect.y() * sy));
  // The near edges round down and the far edges up, so a partly covered pixel stays in: edges at
  // 10.4 and 20.2 become 10 and 21, which keeps columns 10 to 20.
  const int right = static_cast<int>(std::ceil((kCropRect.x() + kCropRect.width()) * sx));
  const int bottom = static_cast<int>(std::ceil((kCropRect.y() + kCropRect.height()) * sy));
  // QRect's corner points are inclusive, hence the minus one.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(QPoint(0, 0), pixels);
}

std::vector<WalkFrame> frames(const std::optional<std::filesystem::path>& walkFolder) {
  std::vector<WalkFrame> loaded;
  if (!walkFolder) {
    return loaded;
  }
  // A frame that fails to load is skipped, so the result may be shorter than the loop and an index
  // into it is not a frame number.
  for (const int number : kLoopFrames) {
    if (auto frame = loadFrame(frameFile(*walkFolder, number))) {
      loaded.push_back(std::move(*frame));
    }
  }
  return loaded;
}

QSize iconPixels(double pointHeight, double pixelRatio) {
  const int height = std::max(1, qRound(pointHeight * pixelRatio));
  const double aspect = static_cast<double>(kCropRect.width()) / kCropRect.height();
  // The width follows the rounded height, not the exact one, to stay close to the crop's shape.
  return {std::max(1, qRound(height * aspect)), height};
}

QSize boxIn(QSize slot) {
  const qint64 width = kCropRect.width();
  const qint64 height = kCropRect.height();
  // Cross-multiplied in 64 bits to compare the shapes without division. The side that limits the
  // box is kept whole and the other rounds to nearest: a 2:1 crop in a 5 by 5 slot gets height (10
  // + 2) / 4 = 3.
  if (slot.width() * height <= slot.height() * width) {
    const int high = static_cast<int>((2 * slot.width() * height + width) / (2 * width));
    return QSize(slot.width(), std::clamp(high, 1, slot.height())).expandedTo({1, 1});
  }
  const int wide = static_cast<int>((2 * slot.height() * width + height) / (2 * height));
  return QSize(std::clamp(wide, 1, slot.width()), slot.height()).expandedTo({1, 1});
}

QImage icon(const WalkFrame& frame, QSize slot, double pixelRatio) {
  if (slot.isEmpty()) {
    return {};
  }
  const auto decoded = PngImage::decode(frame.png);
  if (!decoded) {
    return {};  // the bytes passed the check when the frame was read: does not happen
  }
  const RgbaImage& pixels = decoded.value();
  const qsizetype rowBytes = static_cast<qsizetype>(pixels.width) * RgbaImage::kChannels;
  // A view into the decoded pixels, not a copy: `decoded` must live until the drawing is done, and
  // the stride stays that of the full row.
  const QImage crop(pixels.pixels.data() + pixels.offset(frame.crop.x(), frame.crop.y()),
                    frame.crop.width(), frame.crop.height(), rowBytes,
                    QImage::Format_RGBA8888_Premultiplied);
  const QSize box = boxIn(slot);
  const QSize fitted = frame.crop.size().scaled(box, Qt::KeepAspectRatio).expandedTo({1, 1});
  const QPoint boxCorner((slot.width() - box.width()) / 2, (slot.height() - box.height()) / 2);
  // In the pixmaps' own format, so that the pixmap made from it shares its pixels.
  QImage icon(slot, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter(&icon).drawImage(
      boxCorner + QPoint((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2),
      crop.scaled(fitted, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  // Set after drawing, since a painter on an image with a pixel ratio would scale the coordinates
  // above, which are in device pixels.
  icon.setDevicePixelRatio(pixelRatio);
  return icon;
}

}  // namespace KivoApp::TrayCatAnimator
