/*
 * Draws first frames into a grid on one canvas. The catalogue is loaded first, its clip count
 * gives the height, and the canvas is filled only after that height passes the PNG limit; a loop
 * then places each frame or notes its name as missing.
 */
#include "KivoApp/shell/core/SpriteContactSheet.h"

#include <algorithm>

#include "KivoApp/model/PngImage.h"

namespace KivoApp::SpriteContactSheet {

std::int64_t heightFor(std::size_t clips) {
  // Rounds up to whole rows: 7 clips give (7 + 5) / 6 = 2, so the height is 2 * 210 + 10 = 430.
  const auto rows = static_cast<std::int64_t>((clips + kColumns - 1) / kColumns);
  return rows * kPitch + kMargin;
}

Result<Sheet> render(SpriteLibrary& sprites) {
  sprites.loadAll();
  const std::vector<std::string> names = sprites.allActions();
  const std::int64_t height = heightFor(names.size());
  if (height > PngImage::kMaxEncodeDimension) {
    return Failure{"a sheet of " + std::to_string(names.size()) + " clips would be " +
                   std::to_string(height) + " pixels high, more than the " +
                   std::to_string(PngImage::kMaxEncodeDimension) + " a PNG file here may be"};
  }
  Sheet sheet{RenderCanvas::filled(kWidth, static_cast<int>(height), kBackground), {}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto frame = sprites.frameCount(names[i]) > 0 ? sprites.image(names[i], 0) : nullptr;
    if (!frame) {
      sheet.missing.push_back(names[i]);
      continue;
    }
    const int column = static_cast<int>(i % kColumns);
    const auto row = static_cast<std::int64_t>(i / kColumns);
    const auto [w, h] = SpriteLibrary::pixelSize(*frame);
    const double scale = std::min(static_cast<double>(kBox) / w, static_cast<double>(kBox) / h);
    const double left = kMargin + kPitch * column;
    // Rows count down from the top, while draw() takes y from the bottom: at height 430, row 0
    // gives 220 and row 1 gives 10.
    const double boxBottom = static_cast<double>(height - (kMargin + kPitch * row) - kBox);
    RenderCanvas::draw(sheet.image, frame->whole(),
                       {.x = left + (kBox - w * scale) / 2,
                        .y = boxBottom,
                        .width = w * scale,
                        .height = h * scale});
  }
  return sheet;
}

}  // namespace KivoApp::SpriteContactSheet
