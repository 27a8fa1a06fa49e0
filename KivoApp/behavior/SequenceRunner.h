// The engine's one clip player: plays a list of clip steps (or one single clip) on the main
// loop, handing each clip to the caller as its step begins and calling the completion when the
// list is through. Starting anew cancels what plays; a cancelled sequence never completes.
//
//   runner.start(SequenceStep::parse({"writeenter", "writeloop*"}),
//                [&](const std::string& clip) { show(clip); }, [&] { backToIdle(); });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/model/SequenceStep.h"
#include "KivoApp/model/SpriteLibrary.h"

namespace KivoApp {

// Main thread only; the handlers are called there, from the loop's tasks. A handler may start,
// replace or cancel the runner's sequence; nothing of the replaced one runs afterwards.
class SequenceRunner {
 public:
  using ClipHandler = std::function<void(const std::string& clip)>;
  using CompletionHandler = std::function<void()>;

  // Shortest time a step without its own hold keeps its clip.
  static constexpr double kShortestClip = 0.2;

  // `loop` and `sprites` must outlive the runner.
  SequenceRunner(MainLoop& loop, SpriteLibrary& sprites);
  // Cancels the running sequence: its tasks would otherwise outlive the loop and catalogue.
  ~SequenceRunner();
  SequenceRunner(const SequenceRunner&) = delete;
  SequenceRunner& operator=(const SequenceRunner&) = delete;

  // Cancels what runs, then plays `steps` from the loop's next turn: per step, onClip(clip),
  // then `pause`, then `hold` (or max(duration, kShortestClip) when hold is not positive), then
  // `postPause`; a persistent step holds until cancelled. onComplete follows the last step,
  // after isRunning() has turned false. An empty list calls onComplete before returning.
  // Pauses and holds that are not finite count as 0 (no wait, and the clip's duration); an
  // absent handler is skipped.
  void start(std::vector<SequenceStep> steps, ClipHandler onClip, CompletionHandler onComplete);

  // Cancels what runs, calls onClip(clip) (when given) before returning, then holds a sticky
  // clip until cancelled, or calls onComplete after max(duration, kShortestClip).
  void startSingle(const std::string& clip, ClipHandler onClip, CompletionHandler onComplete);

  // Cancels what runs; no handler of it is called again.
  void cancel();

  // True from start/startSingle until the sequence completes or is cancelled.
  bool isRunning() const { return task_ != nullptr; }

 private:
  struct Task;

  MainLoop& loop_;
  SpriteLibrary& sprites_;
  std::shared_ptr<Task> task_;
};

}  // namespace KivoApp
