// Where the state streams' sends run. A broadcast reaches every open stream on the main thread;
// the stream only hands its next send over, so many streams cost the main thread little.
//
//   sends->post([self = shared_from_this()] { self->pump(); });
#pragma once

#include <functional>

namespace KivoApp {

class SendExecutor {
 public:
  virtual ~SendExecutor() = default;
  // Runs `task` soon. Tasks start in posting order but may run at the same time on different
  // threads. Callable from any thread, also from a task.
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace KivoApp
