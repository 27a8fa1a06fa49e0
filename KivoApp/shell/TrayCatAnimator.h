// The tray's walking cat: finds the sprite set's "walk" folder and turns its frames 037 to 049
// into icon images, each cropped to the cat's box within the frame.
//
//   auto folder = TrayCatAnimator::walkDir(BundleLocation::ofRunningExecutable());
//   std::vector<TrayCatAnimator::WalkFrame> walk = TrayCatAnimator::frames(folder);
//   QImage first = TrayCatAnimator::icon(walk.front(), 18);
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KivoApp/model/SpriteFolder.h"

namespace KivoApp::TrayCatAnimator {

// The cat's box within a walk frame, in pixels of a kReferenceFrame frame, from the top left.
inline constexpr QSize kReferenceFrame{389, 270};
inline constexpr QRect kCropRect{28, 32, 286, 207};
// The frame numbers of one walk cycle, in order: the files frame_037.png to frame_049.png.
inline constexpr std::array<int, 13> kLoopFrames{37, 38, 39, 40, 41, 42, 43,
                                                 44, 45, 46, 47, 48, 49};

// "walk" inside the first sprite-folder candidate of `location` that has it (a link to a
// folder counts); absent when none has.
std::optional<std::filesystem::path> walkDir(const BundleLocation& location);

// kCropRect scaled from kReferenceFrame to a frame of `pixels`, grown outward to whole pixels
// and cut to the frame; empty when nothing of it lies in the frame.
QRect cropIn(QSize pixels);

// One walk frame that loads, kept as its file's bytes until its icon is first needed, so that
// start-up decodes only the frame shown first.
struct WalkFrame {
  std::string png;  // checked to decode
  QRect crop;       // cropIn of its size; never empty
};

// The loop frames that load, in loop order. Frames are read as the sprite catalogue reads them
// (regular files up to its size limit, the decoder's limits), so a pipe or an oversized file is
// skipped, as is a frame that is missing, does not decode or whose crop is empty. Empty without
// a folder.
std::vector<WalkFrame> frames(const std::optional<std::filesystem::path>& walkFolder);

// The icon of a frame: its crop, with the device pixel ratio that makes it `pointHeight`
// (positive) points high and about 286 / 207 times as wide.
QImage icon(const WalkFrame& frame, double pointHeight);

}  // namespace KivoApp::TrayCatAnimator
