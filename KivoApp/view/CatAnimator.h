// Chooses the clip the cat shows and the frame of it on screen at a given moment, from the
// published state. The cat view feeds it every display pass; the frame-capture mode drives it
// on a synthetic timeline. No Qt: the capture mode runs before any Qt object exists.
//
//   CatAnimator animator(sprites, loop.nowSeconds());
//   animator.update(snapshot.state, snapshot.facing, snapshot.activeAnimation, false, now);
//   CatAnimator::Output frame = animator.output(now);  // frame.action, frame.index
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "KivoApp/model/PetEnums.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace KivoApp {

// Main thread only. Times are seconds on one monotonic clock chosen by the owner; the
// animator never reads a clock.
class CatAnimator {
 public:
  struct Output {
    std::string action;  // clip name
    int64_t index = 0;   // frame index; may be negative for a time before the clip's start
    bool mirror = false;
    bool operator==(const Output&) const = default;
  };

  // Frame rate of a clip that has no registered meta.
  static constexpr double kUnregisteredFps = 10;
  // Shortest length a one-shot clip is played over, in seconds.
  static constexpr double kShortestClip = 0.001;

  // Catalogues the sprite set (once per catalogue) and starts its default idle clip at
  // `startTime`. `sprites` must outlive the animator.
  CatAnimator(SpriteLibrary& sprites, double startTime);

  // Picks the wanted clip: `active` lower-cased when the catalogue has it with a frame, else
  // the state's clip; restarts it at `now` only when it differs from the current one. The
  // mirror flag is taken every time; `facing` is ignored.
  void update(PetState state, Facing facing, const std::string& active, bool mirror, double now);
  // The clip update() picks for `state` and `active`, without changing anything.
  std::string clipFor(PetState state, const std::string& active);

  // The clip, frame index and mirror flag at `time`. A time or frame rate that makes the frame
  // position not finite gives frame 0.
  Output output(double time);

  // The clip update() last picked.
  const std::string& currentClip() const { return desiredTarget_; }

 private:
  // What the catalogue tells of the current clip; it never changes once asked (nothing is
  // reloaded), so it is asked once per clip shown.
  struct ClipTiming {
    std::size_t frameCount = 0;
    SpriteLibrary::ActionMeta meta;
  };
  const ClipTiming& timing();

  SpriteLibrary& sprites_;
  std::string desiredTarget_;
  std::optional<ClipTiming> timing_;  // of desiredTarget_, once asked
  double clipStart_;
  bool mirror_ = false;
};

}  // namespace KivoApp
