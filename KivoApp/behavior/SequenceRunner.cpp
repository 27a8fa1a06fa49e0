#include "KivoApp/behavior/SequenceRunner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace KivoApp {
namespace {

// A wait the loop can time: a value that is not finite means no wait.
double finiteOrZero(double seconds) {
  return std::isfinite(seconds) ? seconds : 0.0;
}

}  // namespace

// One played sequence: a chain of timers over its steps. Only the runner owns it; every timer
// holds it weakly, so cancelling (dropping it and its timer) ends the chain at once. Each stage
// runs inside a timer callback that holds the task, so a handler that cancels or replaces it
// cannot destroy it mid-stage; the `cancelled` flag then stops the chain.
struct SequenceRunner::Task : std::enable_shared_from_this<Task> {
  using Stage = void (Task::*)();

  Task(SequenceRunner& owner, std::vector<SequenceStep> list, ClipHandler clip,
       CompletionHandler complete)
      : runner(owner),
        steps(std::move(list)),
        onClip(std::move(clip)),
        onComplete(std::move(complete)) {}

  // Runs `next` from the loop once `seconds` have passed, unless cancelled by then.
  void schedule(double seconds, Stage next) {
    wait = runner.loop_.after(seconds, [weak = weak_from_this(), next] {
      if (auto self = weak.lock(); self && !self->cancelled) {
        (self.get()->*next)();
      }
    });
  }

  // Runs `next` after `seconds`, or right away when there is nothing to wait.
  void waitThen(double seconds, Stage next) {
    if (seconds > 0) {
      schedule(seconds, next);
    } else {
      (this->*next)();
    }
  }

  // The time a step without its own positive hold keeps its clip.
  double playTime(const std::string& clip) const {
    const double duration = runner.sprites_.duration(clip);
    return std::isfinite(duration) ? std::max(duration, kShortestClip) : kShortestClip;
  }

  void beginStep() {
    if (index == steps.size()) {
      finish();
      return;
    }
    if (onClip) {
      onClip(steps[index].clip);
    }
    if (!cancelled) {
      waitThen(finiteOrZero(steps[index].pause), &Task::afterPause);
    }
  }

  void afterPause() {
    const SequenceStep& step = steps[index];
    if (step.persist) {
      return;  // holds until cancelled: cancelling drops the task, so no timer needs to wait
    }
    const double ownHold = finiteOrZero(step.hold);
    waitThen(ownHold > 0 ? ownHold : playTime(step.clip), &Task::afterPlay);
  }

  void afterPlay() { waitThen(finiteOrZero(steps[index].postPause), &Task::nextStep); }

  void nextStep() {
    ++index;
    beginStep();
  }

  // Normal end: the runner is idle before the completion runs, so it may start anew.
  void finish() {
    auto complete = std::move(onComplete);
    onClip = nullptr;
    if (runner.task_.get() == this) {
      runner.task_.reset();
    }
    if (complete) {
      complete();
    }
  }

  SequenceRunner& runner;
  std::vector<SequenceStep> steps;
  std::size_t index = 0;
  ClipHandler onClip;
  CompletionHandler onComplete;
  bool cancelled = false;
  Timer wait;
};

SequenceRunner::SequenceRunner(MainLoop& loop, SpriteLibrary& sprites)
    : loop_(loop), sprites_(sprites) {}

SequenceRunner::~SequenceRunner() {
  cancel();
}

void SequenceRunner::start(std::vector<SequenceStep> steps, ClipHandler onClip,
                           CompletionHandler onComplete) {
  cancel();
  if (steps.empty()) {
    if (onComplete) {
      onComplete();
    }
    return;
  }
  task_ = std::make_shared<Task>(*this, std::move(steps), std::move(onClip), std::move(onComplete));
  // The first clip is handed over on the loop's next turn, never inside start().
  task_->schedule(0, &Task::beginStep);
}

void SequenceRunner::startSingle(const std::string& clip, ClipHandler onClip,
                                 CompletionHandler onComplete) {
  cancel();
  if (onClip) {
    onClip(clip);
  }
  // Whatever the handler may have started gives way to this clip, rather than run on unowned.
  cancel();
  task_ =
      std::make_shared<Task>(*this, std::vector<SequenceStep>{}, nullptr, std::move(onComplete));
  if (!sprites_.meta(clip).sticky) {  // a sticky clip holds until cancelled
    task_->waitThen(task_->playTime(clip), &Task::finish);
  }
}

void SequenceRunner::cancel() {
  if (task_) {
    task_->cancelled = true;
    task_->wait.cancel();
    task_.reset();
  }
}

}  // namespace KivoApp
