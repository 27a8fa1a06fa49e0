/*
 * Carries a handler's replies for one call to the session that owns the connection. Calls from
 * outside are posted to the executor, so the flags and the cancel handler are touched on one
 * thread and need no lock. The session is held weakly: once it is gone, a send reports false and a
 * status is dropped.
 */
#include "KivoApp/control/grpcweb/GrpcWebCall.h"

#include <boost/asio/post.hpp>

#include "KivoApp/control/grpcweb/GrpcWebSession.h"

namespace KivoApp {

GrpcWebCall::GrpcWebCall(boost::asio::any_io_executor executor,
                         std::weak_ptr<GrpcWebSession> session, std::string method)
    : executor_(std::move(executor)), session_(std::move(session)), method_(std::move(method)) {}

void GrpcWebCall::send(std::string message, std::function<void(bool sent)> done) {
  boost::asio::post(executor_, [self = shared_from_this(), message = std::move(message),
                                done = std::move(done)]() mutable {
    const auto session = self->session_.lock();
    if (!session || self->finished_ || self->cancelled_) {
      done(false);
      return;
    }
    session->writeMessage(std::move(message), std::move(done));
  });
}

void GrpcWebCall::finish(RpcStatus status) {
  boost::asio::post(executor_, [self = shared_from_this(), status = std::move(status)]() mutable {
    if (self->finished_) {
      return;
    }
    self->finished_ = true;
    // Dropping the handler releases whatever it captured, which may include this call.
    self->onCancelled_ = nullptr;
    if (const auto session = self->session_.lock(); session && !self->cancelled_) {
      session->writeStatus(std::move(status));
    }
  });
}

void GrpcWebCall::reply(std::string message) {
  // The result of the send is ignored: finish() must run either way, so that the call ends.
  send(std::move(message), [self = shared_from_this()](bool) { self->finish(RpcStatus::ok()); });
}

void GrpcWebCall::setCancelHandler(std::function<void()> onCancelled) {
  boost::asio::post(executor_,
                    [self = shared_from_this(), onCancelled = std::move(onCancelled)]() mutable {
                      // The cancellation may have come before this posted step; the handler then
                      // runs at once instead of being lost.
                      if (self->cancelled_) {
                        onCancelled();
                      } else if (!self->finished_) {
                        self->onCancelled_ = std::move(onCancelled);
                      }
                    });
}

void GrpcWebCall::cancel() {
  if (finished_ || cancelled_) {
    return;
  }
  // Set before the handler runs, so a nested cancel() returns at the top.
  cancelled_ = true;
  if (auto onCancelled = std::move(onCancelled_)) {
    onCancelled_ = nullptr;
    onCancelled();
  }
}

}  // namespace KivoApp
