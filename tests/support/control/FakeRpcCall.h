// An RpcCall for tests: records every message sent and the final status, and lets the test
// play the transport: complete a held send, cancel the call as a vanishing peer would.
//
//   auto call = std::make_shared<FakeRpcCall>("/kivo.Kivo/Ping");
//   provider.handle(call, request.SerializeAsString());
//   EXPECT_EQ(call->status()->code, 0);
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KivoApp/control/RpcCall.h"

namespace KivoTest {

class FakeRpcCall : public KivoApp::RpcCall {
 public:
  // How the fake transport treats a send.
  enum class Sends {
    completeAtOnce,      // the transport takes every message at once
    holdUntilCompleted,  // each send waits for completeSend()
  };

  explicit FakeRpcCall(std::string method, Sends sends = Sends::completeAtOnce);

  const std::string& method() const override { return method_; }
  // Records the message; completes it at once (true while the call is open, false after a
  // finish or cancel) or holds it, depending on Sends.
  void send(std::string message, std::function<void(bool sent)> done) override;
  void finish(KivoApp::RpcStatus status) override;
  // A send followed, once it completes, by finish(OK).
  void reply(std::string message) override;
  void setCancelHandler(std::function<void()> onCancelled) override;

  // Every message handed to send(), in order (held ones included).
  std::vector<std::string> sent() const;
  // The first status given to finish(), if any.
  std::optional<KivoApp::RpcStatus> status() const;
  bool hasHeldSend() const;
  bool hasCancelHandler() const;

  // Completes the held send with `ok`; false when none was held.
  bool completeSend(bool ok = true);
  // The peer goes away: the cancel handler runs (now or when set), a held send fails.
  void cancel();

  // Each sent message decoded as M.
  template <class M>
  std::vector<M> sentAs() const {
    std::vector<M> messages;
    for (const std::string& bytes : sent()) {
      messages.emplace_back().ParseFromString(bytes);
    }
    return messages;
  }

 private:
  const std::string method_;
  const Sends sends_;
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
  std::optional<KivoApp::RpcStatus> status_;
  std::function<void(bool)> held_;
  std::function<void()> onCancelled_;
  bool cancelled_ = false;
};

}  // namespace KivoTest
