// Drives a held RpcCall from a test: sends one message after another and counts the sends the
// transport has completed, so a test can see a slow reader hold the next send back.
//
//   SendCounter counter(call, std::string(256 * 1024, 'x'));
//   EXPECT_FALSE(counter.sendAndWait(stallLimit));  // the reader has stopped taking bytes
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "KivoApp/control/RpcCall.h"

namespace KivoTest {

class SendCounter {
 public:
  SendCounter(std::shared_ptr<KivoApp::RpcCall> call, std::string message)
      : call_(std::move(call)), message_(std::move(message)) {}

  // Sends one message; true when its completion arrived within `limit` (then it waits no more).
  bool sendAndWait(std::chrono::milliseconds limit) {
    const int target = started_ + 1;
    ++started_;
    call_->send(message_, [this](bool sent) {
      std::lock_guard lock(mutex_);
      ++completed_;
      allSent_ = allSent_ && sent;
      changed_.notify_all();
    });
    return waitForCompleted(target, limit);
  }

  // True once `count` sends have completed within `limit`.
  bool waitForCompleted(int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return completed_ >= count; });
  }

  int started() const { return started_; }
  bool allSent() const {
    std::lock_guard lock(mutex_);
    return allSent_;
  }

 private:
  std::shared_ptr<KivoApp::RpcCall> call_;
  std::string message_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;  // test thread only
  int completed_ = 0;
  bool allSent_ = true;
};

}  // namespace KivoTest
