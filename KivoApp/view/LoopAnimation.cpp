/*
 * Runs an animation as a chain of single timers: each step schedules the next, and the last one
 * calls the finish callback instead.
 */
#include "KivoApp/view/LoopAnimation.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace KivoApp {

double LoopAnimation::boundedDuration(double seconds) {
  // NaN fails every comparison, so without its own test it would fall through to kLongest.
  if (std::isnan(seconds) || seconds < kShortest) {
    return kShortest;
  }
  return seconds < kLongest ? seconds : kLongest;
}

void LoopAnimation::start(MainLoop& loop, double seconds, Step step,
                          std::function<void()> finished) {
  cancel();
  loop_ = &loop;
  seconds_ = boundedDuration(seconds);
  step_ = std::move(step);
  finished_ = std::move(finished);
  next_ = loop.after(0, [this] {
    // The clock starts with the first step, so waiting for the loop's turn costs no progress.
    startedAt_ = loop_->now();
    runStep();
  });
}

void LoopAnimation::runStep() {
  const double elapsed = std::chrono::duration<double>(loop_->now() - startedAt_).count();
  const double progress = elapsed / seconds_;
  const bool last = !(progress < 1);  // NaN ends the animation too
  step_(last ? 1.0 : progress);
  if (last) {
    next_ = Timer();
    // Moved out first, so that a start() inside the callback can set finished_ without destroying
    // the function being run.
    if (std::function<void()> finished = std::move(finished_)) {
      finished();  // may start the next animation
    }
    return;
  }
  next_ = loop_->after(kStepSeconds, [this] { runStep(); });
}

}  // namespace KivoApp
