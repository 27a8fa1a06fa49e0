// A time-driven animation on the main loop: a chain of steps about 60 times a second, each
// told how far the animation has got by elapsed time, so it ends on time however late the steps
// run. The panel's wall slides and the control bar's fades run on it.
//
//   slide_.start(loop, 0.3, [&](double p) { moveTo(lerp(from, to, ease(p))); }, [&] { snap(); });
//   slide_.cancel();  // no further step, no finish
#pragma once

#include <functional>

#include "KivoApp/behavior/MainLoop.h"

namespace KivoApp {

// Main thread only. Destroying the animation cancels it.
class LoopAnimation {
 public:
  // Seconds between two steps.
  static constexpr double kStepSeconds = 0.016;
  // Shortest and longest durations: shorter ones last the shortest, longer, infinite or NaN
  // ones the longest (a NaN counts as the shortest).
  static constexpr double kShortest = 0.05;
  static constexpr double kLongest = 10;

  // Progress of a step: elapsed / duration, in [0, 1]; the last step gets exactly 1.
  using Step = std::function<void(double progress)>;

  // Cancels the running animation, then schedules the first step on the loop's next turn.
  // `finished` runs right after the step of progress 1, unless cancelled.
  void start(MainLoop& loop, double seconds, Step step, std::function<void()> finished = {});
  // No further step and no `finished` of the running animation; a no-op when none runs.
  void cancel() { next_.cancel(); }
  bool running() const { return next_.scheduled(); }

  // The duration start() uses for `seconds`.
  static double boundedDuration(double seconds);

 private:
  void runStep();

  MainLoop* loop_ = nullptr;
  MainLoop::Clock::time_point startedAt_{};
  double seconds_ = kShortest;
  Step step_;
  std::function<void()> finished_;
  Timer next_;
};

}  // namespace KivoApp
