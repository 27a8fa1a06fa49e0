// The fixed ten-second script of "--capture" and the frames it draws: 300 pictures at 30 per
// second of the clips the cat view would show, each sprite centred across the stage and
// standing 30 pixels above the canvas bottom, on an opaque dark background.
//
//   std::size_t keyframe = FrameCapture::keyframeAt(FrameCapture::frameTime(30));  // "happy1"
//   RgbaImage picture = FrameCapture::draw(sprites, "happy1", 3);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "KivoApp/shell/core/RenderCanvas.h"

namespace KivoApp::FrameCapture {

inline constexpr int kFrames = 300;
inline constexpr double kFramesPerSecond = 30.0;
// The synthetic clock starts here, so the pictures never depend on the machine's uptime.
inline constexpr double kStartTime = 1000;
// Pixels around the stage on every side.
inline constexpr int kBorder = 30;
inline constexpr RenderCanvas::Colour kBackground = RenderCanvas::Colour::ofUnit(0.16, 0.16, 0.18);

// Holds from its time until the next keyframe's; an empty clip lets the state choose the clip.
struct Keyframe {
  double time;
  PetState state;
  std::string_view clip;
};

inline constexpr std::array<Keyframe, 9> kScript{{
    {0.0, PetState::idle, ""},
    {1.0, PetState::emoting, "happy1"},
    {2.0, PetState::idle, ""},
    {2.5, PetState::emoting, "groom"},
    {4.8, PetState::idle, ""},
    {5.2, PetState::emoting, "butterflyplay1"},
    {8.0, PetState::idle, ""},
    {8.2, PetState::emoting, "happy2"},
    {8.4, PetState::emoting, "ballplay"},
}};

// Seconds into the script of frame number `frame`: frame / 30.
inline double frameTime(int frame) {
  return frame / kFramesPerSecond;
}

// The index in kScript of the last keyframe whose time is at most `time`, searching forward
// from `from` (times only grow from frame to frame); 0 before the first.
std::size_t keyframeAt(double time, std::size_t from = 0);

// "f_0000.png" to "f_0299.png".
std::string fileName(int frame);

// The picture of frame `index` of `clip`: (stage width + 60) x (stage height + 60) pixels, the
// frame drawn at the catalogue's scale; only the background when the clip has no such frame.
RgbaImage draw(SpriteLibrary& sprites, std::string_view clip, std::int64_t index);

}  // namespace KivoApp::FrameCapture
