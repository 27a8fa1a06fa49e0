// The tray's walking cat: finds the sprite set's "walk" folder and turns its frames 037 to 049
// into icon images, each cropped to the cat's box within the frame.
//
//   auto folder = TrayCatAnimator::walkDir(BundleLocation::ofRunningExecutable());
//   std::vector<TrayCatAnimator::WalkFrame> walk = TrayCatAnimator::frames(folder);
//   QImage first = TrayCatAnimator::icon(walk.front(), {22, 22}, 1);  // the cat in 22 x 16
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

// The icon's size in pixels for `pointHeight` (positive) points at `pixelRatio` pixels per point:
// as high as that, and kCropRect's width over its height times as wide, both rounded.
QSize iconPixels(double pointHeight, double pixelRatio);

// The largest box of kCropRect's proportions (its width over its height, sides rounded) that
// fits in `slot`, at least one pixel each way: 25 x 18 for a 25 x 18 slot, 22 x 16 for 22 x 22.
QSize boxIn(QSize slot);

// The icon of a frame for a tray slot of `slot` pixels at `pixelRatio` (its device pixel ratio):
// an image of that size with boxIn(slot) centred in it, and in that box the crop, keeping its
// proportions, filling its height (or its width, for a wider crop) and centred; the rest is
// transparent. The frames are pixel art: the crop is scaled nearest-neighbour, so every pixel of
// the icon is one of the frame's own and the cat's outline stays hard, with no blended fringe
// that would show against the tray. Null when `slot` is empty.
QImage icon(const WalkFrame& frame, QSize slot, double pixelRatio);

}  // namespace KivoApp::TrayCatAnimator
