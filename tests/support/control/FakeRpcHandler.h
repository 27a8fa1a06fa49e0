// An RpcHandler for transport tests, with behaviour chosen by method path: echo a unary call,
// stream three echoes, fail with a status, or hold the call open for the test to drive.
//
//   auto handler = std::make_shared<FakeRpcHandler>();
//   auto held = handler->waitForHeldCall(0);   // after a client called FakeRpcHandler::kHold
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KivoApp/control/RpcCall.h"

namespace KivoTest {

class FakeRpcHandler final : public KivoApp::RpcHandler {
 public:
  static constexpr const char* kEcho = "/test.Fake/Echo";      // one reply: the request
  static constexpr const char* kStream = "/test.Fake/Stream";  // kStreamCount echoes, then OK
  static constexpr const char* kFail = "/test.Fake/Fail";      // status kFailure, no reply
  static constexpr const char* kHold = "/test.Fake/Hold";      // kept open for the test
  static constexpr int kStreamCount = 3;
  static inline const KivoApp::RpcStatus kFailure{3, "bad 100% caf\xC3\xA9\nline"};

  static constexpr std::chrono::seconds kWaitLimit{20};

  void handle(std::shared_ptr<KivoApp::RpcCall> call, std::string request) override;

  // The `index`-th call of kHold (0 first), once it arrived; null after kWaitLimit.
  std::shared_ptr<KivoApp::RpcCall> waitForHeldCall(std::size_t index);

  // True once at least `count` cancel handlers have run (false after kWaitLimit).
  bool waitForCancellations(int count);
  int cancellations() const;

  // Method paths and requests of every call so far, in arrival order.
  std::vector<std::string> methods() const;
  std::vector<std::string> requests() const;

 private:
  void streamFrom(std::shared_ptr<KivoApp::RpcCall> call, std::string message, int left);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> methods_;
  std::vector<std::string> requests_;
  std::vector<std::shared_ptr<KivoApp::RpcCall>> held_;
  int cancellations_ = 0;
};

}  // namespace KivoTest
