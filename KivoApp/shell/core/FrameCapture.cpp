/*
 * Finds the script step for a time, names the picture files and draws a sprite frame on a fresh
 * background canvas.
 */
#include "KivoApp/shell/core/FrameCapture.h"

#include <cstdio>

namespace KivoApp::FrameCapture {

std::size_t keyframeAt(double time, std::size_t from) {
  // A start index past the script's end falls back to 0 rather than reading outside the array.
  std::size_t keyframe = from < kScript.size() ? from : 0;
  while (keyframe + 1 < kScript.size() && kScript[keyframe + 1].time <= time) {
    ++keyframe;
  }
  return keyframe;
}

std::string fileName(int frame) {
  char name[16];
  std::snprintf(name, sizeof name, "f_%04d.png", frame);
  return name;
}

RgbaImage draw(SpriteLibrary& sprites, std::string_view clip, std::int64_t index) {
  const auto stage = sprites.stageSize();
  const double scale = SpriteLibrary::globalScale();
  RgbaImage canvas =
      RenderCanvas::filled(static_cast<int>(stage.width) + 2 * kBorder,
                           static_cast<int>(stage.height) + 2 * kBorder, kBackground);
  if (const auto frame = sprites.image(clip, index)) {
    const auto [w, h] = SpriteLibrary::pixelSize(*frame);
    // The scaled width centres the sprite: on a stage 100 wide, a sprite 60 wide lands at x = (100
    // - 60) / 2 + 30 = 50.
    const double width = scale * w;
    RenderCanvas::draw(canvas, frame->whole(),
                       {.x = (stage.width - width) / 2 + kBorder,
                        .y = kBorder,
                        .width = width,
                        .height = scale * h});
  }
  return canvas;
}

}  // namespace KivoApp::FrameCapture
