// Every clip of the shipped sprite set: its name, timing and how each frame is drawn from the
// cat's poses and props. The generator writes one folder per entry.
//
//   for (const ClipSpec& clip : clipBook()) write(clip.name, drawFrame(clip, 0));
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CatArt.h"

namespace KivoApp::SpriteArt {

// One frame being drawn: the cat's pose plus props behind and in front of it.
struct Shot {
  int index = 0;
  int count = 1;
  double t = 0;  // one-shot progress: 0 on the first frame, 1 on the last
  double p = 0;  // loop phase: index / count
  Pose pose;
  bool catShown = true;
  std::optional<int> catCutBelow;  // grid row below which the cat is hidden
  PixelCanvas back = blankFrame();
  PixelCanvas front = blankFrame();

  void behind(const std::vector<std::string>& pattern, int x, int y) { back.stamp(pattern, x, y); }
  void ahead(const std::vector<std::string>& pattern, int x, int y) { front.stamp(pattern, x, y); }
};

struct ClipSpec {
  std::string name;
  int frames = 1;
  double fps = 10;
  bool loop = false;
  std::optional<double> seconds;  // written to meta.json only when set
  int firstNumber = 0;            // number of the first frame file
  bool wallClip = false;          // nothing drawn right of kWallColumn
  std::function<void(Shot&)> draw;
};

// The whole set, in a fixed order.
const std::vector<ClipSpec>& clipBook();
// Frame `index` of `clip`.
PixelCanvas drawFrame(const ClipSpec& clip, int index);

}  // namespace KivoApp::SpriteArt
