/*
 * Maps a state and an optional animation name to a clip, and a time to a frame of it. When the
 * clip changes, update() drops the cached timing and moves the start time; output() refills the
 * cache when it is empty and counts from that start. The constructor loads the catalogue before
 * the first lookup.
 */
#include "KivoApp/view/CatAnimator.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace KivoApp {
namespace {

std::string lowerCased(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Largest magnitude a frame position keeps exactly as a 64-bit index.
constexpr double kIndexRange = 9.2e18;

// A whole-number frame position as an index: exact within the 64-bit range, beyond it reduced
// modulo `frames`, which names the same frame once the catalogue wraps it.
int64_t frameIndex(double position, double frames) {
  // Converting a double outside the int64_t range is undefined, so the cast needs this check.
  if (std::fabs(position) < kIndexRange) {
    return static_cast<int64_t>(position);
  }
  return static_cast<int64_t>(std::fmod(position, frames));
}

}  // namespace

CatAnimator::CatAnimator(SpriteLibrary& sprites, double startTime)
    : sprites_(sprites), clipStart_(startTime) {
  sprites_.loadAll();
  desiredTarget_ = sprites_.defaultIdle();
}

std::string CatAnimator::clipFor(PetState state, const std::string& active) {
  if (!active.empty()) {
    std::string target = lowerCased(active);
    if (sprites_.hasAction(target)) {
      return target;
    }
  }
  return sprites_.stateAction(state);
}

void CatAnimator::update(PetState state, Facing, const std::string& active, bool mirror,
                         double now) {
  std::string target = clipFor(state, active);
  mirror_ = mirror;
  // Leaving here keeps clipStart_, so repeated calls with the same clip let it play on.
  if (target == desiredTarget_) {
    return;
  }
  desiredTarget_ = std::move(target);
  timing_.reset();
  clipStart_ = now;
}

const CatAnimator::ClipTiming& CatAnimator::timing() {
  if (!timing_) {
    // An unregistered clip has the default meta: looping at kUnregisteredFps.
    timing_ = ClipTiming{.frameCount = sprites_.frameCount(desiredTarget_),
                         .meta = sprites_.meta(desiredTarget_)};
  }
  return *timing_;
}

CatAnimator::Output CatAnimator::output(double time) {
  Output out{.action = desiredTarget_, .index = 0, .mirror = mirror_};
  const ClipTiming& clip = timing();
  // Also keeps a frame count of 0 away from the fmod() below.
  if (clip.frameCount < 2) {
    return out;
  }
  const auto n = static_cast<double>(clip.frameCount);
  const SpriteLibrary::ActionMeta& meta = clip.meta;
  const double elapsed = time - clipStart_;
  double position = 0;
  if (meta.loop) {
    position = std::floor(meta.fps * elapsed);
    if (!std::isfinite(position)) {
      return out;
    }
    position = std::fmod(position, n);
    // fmod() keeps the sign: 8 frames at 10 fps and -0.15 s give floor(-1.5) = -2, which becomes
    // frame 6.
    if (position < 0) {
      position += n;
    }
  } else {
    double length = meta.seconds > 0 ? meta.seconds : std::max(n, 1.0) / std::max(meta.fps, 0.1);
    // Written as a negation so that a NaN length, from a NaN fps, is replaced too.
    if (!(length >= kShortestClip)) {
      length = kShortestClip;
    }
    const double played = elapsed / length;
    if (!std::isfinite(played)) {
      return out;
    }
    // Holds the last frame: 5 frames over 1 s give floor(2.5) = 2 at 0.5 s, and from 1 s on 5, cut
    // to 4.
    position = std::min(n - 1, std::floor(std::min(played, 1.0) * n));
  }
  out.index = frameIndex(position, n);
  return out;
}

}  // namespace KivoApp
