/*
 * Each call is logged, given a cancel handler and then answered by its method path, on the thread
 * that called handle(). The lists and the cancellation count are shared with the test thread under
 * one mutex, and changed_ wakes the waiting methods when a call is held or cancelled. The
 * callbacks keep a plain pointer to this handler, so it must outlive the calls it was given.
 */
#include "tests/support/control/FakeRpcHandler.h"

namespace KivoTest {

using KivoApp::RpcCall;
using KivoApp::RpcStatus;

void FakeRpcHandler::handle(std::shared_ptr<RpcCall> call, std::string request) {
  const std::string method = call->method();
  {
    std::lock_guard lock(mutex_);
    methods_.push_back(method);
    requests_.push_back(request);
  }
  // Set with the mutex released, because a call that is already cancelled may run the handler at
  // once, and the handler locks the same mutex.
  call->setCancelHandler([this] {
    std::lock_guard lock(mutex_);
    ++cancellations_;
    changed_.notify_all();
  });
  if (method == kEcho) {
    call->send(request, [call](bool) { call->finish(RpcStatus::ok()); });
  } else if (method == kStream) {
    streamFrom(call, request, kStreamCount);
  } else if (method == kFail) {
    call->finish(kFailure);
  } else if (method == kHold) {
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(call));
    changed_.notify_all();
  } else {
    call->finish({RpcStatus::kUnimplemented, "'" + method + "' is not implemented"});
  }
}

void FakeRpcHandler::streamFrom(std::shared_ptr<RpcCall> call, std::string message, int left) {
  if (left == 0) {
    call->finish(RpcStatus::ok());
    return;
  }
  // The next send starts only once the previous one completed: from 3, `left` goes 2, 1, 0, which
  // makes three sends and then OK. A send that reports false ends the chain without a status.
  call->send(message, [this, call, message, left](bool sent) {
    if (sent) {
      streamFrom(call, message, left - 1);
    }
  });
}

std::shared_ptr<RpcCall> FakeRpcHandler::waitForHeldCall(std::size_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kWaitLimit, [&] { return held_.size() > index; });
  // The size is checked again because the wait may also have ended by timeout.
  return held_.size() > index ? held_[index] : nullptr;
}

bool FakeRpcHandler::waitForCancellations(int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kWaitLimit, [&] { return cancellations_ >= count; });
}

int FakeRpcHandler::cancellations() const {
  std::lock_guard lock(mutex_);
  return cancellations_;
}

std::vector<std::string> FakeRpcHandler::methods() const {
  std::lock_guard lock(mutex_);
  return methods_;
}

std::vector<std::string> FakeRpcHandler::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace KivoTest
