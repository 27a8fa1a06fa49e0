#include "KivoApp/shell/TrayCatAnimator.h"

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

std::optional<QImage> loadFrame(const std::filesystem::path& file) {
  const auto bytes = readRegularFile(file, SpriteLibrary::kMaxFileBytes);
  if (!bytes) {
    return std::nullopt;
  }
  auto decoded = PngImage::decode(*bytes);
  if (!decoded) {
    return std::nullopt;
  }
  const RgbaImage& pixels = decoded.value();
  // Wraps the decoded bytes; the caller copies what it keeps before they go.
  return QImage(pixels.pixels.data(), pixels.width, pixels.height,
                static_cast<qsizetype>(pixels.width) * RgbaImage::kChannels,
                QImage::Format_RGBA8888_Premultiplied)
      .copy();
}

}  // namespace

std::optional<std::filesystem::path> walkDir(const BundleLocation& location) {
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
  const int right = static_cast<int>(std::ceil((kCropRect.x() + kCropRect.width()) * sx));
  const int bottom = static_cast<int>(std::ceil((kCropRect.y() + kCropRect.height()) * sy));
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(QPoint(0, 0), pixels);
}

std::vector<QImage> frames(double pointHeight,
                           const std::optional<std::filesystem::path>& walkFolder) {
  std::vector<QImage> icons;
  if (!walkFolder) {
    return icons;
  }
  for (const int number : kLoopFrames) {
    auto frame = loadFrame(frameFile(*walkFolder, number));
    if (!frame) {
      continue;
    }
    const QRect crop = cropIn(frame->size());
    if (crop.isEmpty()) {
      continue;
    }
    // In the pixmaps' own format, so that the icon made from it shares these pixels.
    QImage icon = frame->copy(crop).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    icon.setDevicePixelRatio(crop.height() / pointHeight);
    icons.push_back(std::move(icon));
  }
  return icons;
}

}  // namespace KivoApp::TrayCatAnimator
