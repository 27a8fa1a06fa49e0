// An idle-time source for tests: answers whatever seconds the test sets and counts the queries,
// so the controller's loop can be driven through "user present" and "user away" periods. With
// `notifies` set it also takes the callback for input, which input() calls.
//
//   FakeIdleTimeSource idle;
//   idle.seconds = 300;  // the user has been away five minutes
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "KivoApp/behavior/IdleTimeSource.h"

namespace KivoTest {

class FakeIdleTimeSource final : public KivoApp::IdleTimeSource {
 public:
  double seconds = 0;             // the answer of every query
  int64_t queries = 0;            // queries so far
  bool notifies = false;          // whether notifyOnInput() takes its callback
  bool inputCame = false;         // with `notifies`: input came before the callback was given
  std::function<void()> onQuery;  // when set, runs at every query

  double idleSeconds() override {
    ++queries;
    if (onQuery) {
      onQuery();
    }
    return seconds;
  }

  bool notifyOnInput(std::function<void()> onInput) override {
    if (!notifies) {
      return false;
    }
    onInput_ = std::move(onInput);
    if (inputCame) {
      input();
    }
    return true;
  }

  // True while a callback for input waits.
  bool awaitsInput() const { return static_cast<bool>(onInput_); }

  // The user touches the keyboard or mouse: the idle time starts again from 0 and a waiting
  // callback runs, once.
  void input() {
    seconds = 0;
    if (auto onInput = std::exchange(onInput_, nullptr)) {
      onInput();
    }
  }

 private:
  std::function<void()> onInput_;
};

}  // namespace KivoTest
