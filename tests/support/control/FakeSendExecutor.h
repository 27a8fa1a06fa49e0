// A SendExecutor for tests: runs each task at once on the posting thread, or keeps it until the
// test runs the queue, so a test can tell what the main thread did from what the sends did.
//
//   auto sends = std::make_shared<FakeSendExecutor>(FakeSendExecutor::Mode::queue);
//   pet().setMode(...);       // the broadcast only hands sends over
//   sends->runPending();      // now they go out
#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "KivoApp/control/SendExecutor.h"

namespace KivoTest {

class FakeSendExecutor final : public KivoApp::SendExecutor {
 public:
  enum class Mode { runAtOnce, queue };

  explicit FakeSendExecutor(Mode mode = Mode::runAtOnce) : mode_(mode) {}

  void post(std::function<void()> task) override {
    if (mode_ == Mode::runAtOnce) {
      task();
    } else {
      pending_.push_back(std::move(task));
    }
  }

  // Runs the queued tasks, also those they post, until none is left.
  void runPending() {
    while (!pending_.empty()) {
      std::function<void()> task = std::move(pending_.front());
      pending_.pop_front();
      task();
    }
  }

  std::size_t pendingCount() const { return pending_.size(); }

 private:
  const Mode mode_;
  std::deque<std::function<void()>> pending_;
};

}  // namespace KivoTest
