/*
 * Every change to the call's state happens under one mutex, while callbacks are moved out first
 * and run after the lock is released. A callback may therefore use the same call again, as reply()
 * does when it finishes from its own send callback. A held callback is taken by whichever of
 * completeSend(), finish() or cancel() comes first.
 */
#include "tests/support/control/FakeRpcCall.h"

#include <utility>

namespace KivoTest {

FakeRpcCall::FakeRpcCall(std::string method, Sends sends)
    : method_(std::move(method)), sends_(sends) {}

void FakeRpcCall::send(std::string message, std::function<void(bool)> done) {
  bool open = false;
  {
    std::lock_guard lock(mutex_);
    sent_.push_back(std::move(message));
    open = !status_ && !cancelled_;
    // On a finished or cancelled call nothing is held, even in holdUntilCompleted mode: the send
    // falls through and reports false at once.
    if (open && sends_ == Sends::holdUntilCompleted) {
      held_ = std::move(done);
      return;
    }
  }
  done(open);
}

void FakeRpcCall::finish(KivoApp::RpcStatus status) {
  std::function<void(bool)> held;
  {
    std::lock_guard lock(mutex_);
    if (status_) {
      return;
    }
    status_ = std::move(status);
    // Emptying held_ in the same locked step means a later completeSend() finds nothing and
    // returns false.
    held = std::exchange(held_, nullptr);
  }
  if (held) {
    held(false);
  }
}

void FakeRpcCall::reply(std::string message) {
  // The send result is ignored, so a reply on a cancelled call still records OK, while an earlier
  // status stays as it was.
  send(std::move(message), [this](bool) { finish(KivoApp::RpcStatus::ok()); });
}

void FakeRpcCall::setCancelHandler(std::function<void()> onCancelled) {
  {
    std::lock_guard lock(mutex_);
    if (!cancelled_) {
      onCancelled_ = std::move(onCancelled);
      return;
    }
  }
  // The call was cancelled before the handler came, so it runs here, on the caller's thread,
  // instead of being stored.
  onCancelled();
}

std::vector<std::string> FakeRpcCall::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::optional<KivoApp::RpcStatus> FakeRpcCall::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool FakeRpcCall::hasHeldSend() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(held_);
}

bool FakeRpcCall::hasCancelHandler() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(onCancelled_);
}

bool FakeRpcCall::completeSend(bool ok) {
  std::function<void(bool)> held;
  {
    std::lock_guard lock(mutex_);
    held = std::exchange(held_, nullptr);
  }
  if (!held) {
    return false;
  }
  held(ok);
  return true;
}

void FakeRpcCall::cancel() {
  std::function<void()> onCancelled;
  std::function<void(bool)> held;
  {
    std::lock_guard lock(mutex_);
    // After a finish the peer can no longer cancel, so the handler does not run; a second cancel
    // is ignored too.
    if (cancelled_ || status_) {
      return;
    }
    cancelled_ = true;
    onCancelled = std::exchange(onCancelled_, nullptr);
    held = std::exchange(held_, nullptr);
  }
  if (held) {
    held(false);
  }
  if (onCancelled) {
    onCancelled();
  }
}

}  // namespace KivoTest
