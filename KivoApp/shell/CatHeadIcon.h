// The tray's fallback icon when the walk frames are missing: a cat head (ears, head, eye and
// nose holes) drawn in near-black with a light rim, so it shows on light and dark trays alike
// (Linux trays do not tint template icons).
//
//   std::optional<QImage> head = CatHeadIcon::image(false, 18);  // 54 x 54 pixels, 18 x 18 points
#pragma once

#include <QColor>
#include <QImage>
#include <optional>

namespace KivoApp::CatHeadIcon {

// The head's fill, and the rim drawn around its outline; the rim is kRimWidth units wide
// (a unit is 1/36 of the side), half of it outside the outline.
inline const QColor kFill = QColor::fromRgbF(0.08f, 0.08f, 0.08f, 1.0f);
inline const QColor kRim = QColor::fromRgbF(0.94f, 0.94f, 0.94f, 1.0f);
inline constexpr double kRimWidth = 2;
// Bitmap pixels per point of image().
inline constexpr double kPixelsPerPoint = 3;

// A px x px premultiplied RGBA bitmap of the head, antialiased, transparent around it and in
// its holes; the eyes closed when `blink`. Absent when px is not positive or the bitmap cannot
// be allocated.
std::optional<QImage> render(int px, bool blink);

// render() at pointSize x 3 pixels (rounded, halves away from zero) with that device pixel
// ratio, so the image is pointSize x pointSize points; absent when render() gives none.
std::optional<QImage> image(bool blink, double pointSize);

}  // namespace KivoApp::CatHeadIcon
