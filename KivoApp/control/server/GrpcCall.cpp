/*
 * Splits a call into a reactor, which grpc++ drives and which deletes itself in OnDone, and a
 * shared GrpcCall that the handler may keep for longer. The first read goes to the handler;
 * replies and the status come back through GrpcCall, which touches the reactor only under its
 * mutex and before the call has finished. Callbacks run after the mutex is released, so they may
 * use the call again. At most one send is in flight.
 */
#include "KivoApp/control/server/GrpcCall.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/support/byte_buffer.h>

#include "KivoApp/control/server/ControlLimits.h"

namespace KivoApp {

class GrpcCallReactor final : public grpc::ServerGenericBidiReactor {
 public:
  GrpcCallReactor(grpc::GenericCallbackServerContext* context, std::shared_ptr<RpcHandler> handler,
                  std::shared_ptr<OpenCalls> calls)
      : entry_(std::move(calls)),
        handler_(std::move(handler)),
        call_(std::make_shared<GrpcCall>(this, context->method())) {
    // Initial metadata travels with the first reply (or the status): one batch fewer per call.
    StartRead(&request_);
  }

  void OnReadDone(bool ok) override {
    if (!handler_) {
      return;  // a second message of a unary or server-streaming call is not read
    }
    std::shared_ptr<RpcHandler> handler = std::move(handler_);
    std::string request;
    if (!ok || !flatten(request)) {
      call_->finish({RpcStatus::kInternal, ControlLimits::kUndecodableRequest});
      return;
    }
    handler->handle(call_, std::move(request));
  }

  void OnWriteDone(bool ok) override { call_->writeDone(ok); }
  void OnCancel() override { call_->cancelled(); }

  void OnDone() override {
    // Cut the link before deleting: the handler may still hold the call, and its later sends must
    // find finished_ set instead of a dangling reactor.
    call_->reactorDone();
    delete this;
  }

  // The reply in flight; grpc++ reads it until OnWriteDone.
  grpc::ByteBuffer outgoing;

 private:
  bool flatten(std::string& out) {
    std::vector<grpc::Slice> slices;
    if (!request_.Dump(&slices).ok()) {
      return false;
    }
    for (const grpc::Slice& slice : slices) {
      out.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    }
    return true;
  }

  // Counts the call until the reactor deletes itself at the end of OnDone.
  OpenCalls::Entry entry_;
  std::shared_ptr<RpcHandler> handler_;
  std::shared_ptr<GrpcCall> call_;
  grpc::ByteBuffer request_;
};

grpc::ServerGenericBidiReactor* GrpcCall::createReactor(grpc::GenericCallbackServerContext* context,
                                                        std::shared_ptr<RpcHandler> handler,
                                                        std::shared_ptr<OpenCalls> calls) {
  return new GrpcCallReactor(context, std::move(handler), std::move(calls));
}

GrpcCall::GrpcCall(GrpcCallReactor* reactor, std::string method)
    : method_(std::move(method)), reactor_(reactor) {}

void GrpcCall::send(std::string message, std::function<void(bool sent)> done) {
  {
    std::lock_guard lock(mutex_);
    // A send while another is in flight is refused with done(false), not queued, since outgoing
    // holds one reply; the next one can start from inside done.
    if (!finished_ && !cancelled_ && !pendingSend_) {
      pendingSend_ = std::move(done);
      grpc::Slice slice(message);
      reactor_->outgoing = grpc::ByteBuffer(&slice, 1);
      reactor_->StartWrite(&reactor_->outgoing);
      return;
    }
  }
  done(false);
}

void GrpcCall::finish(RpcStatus status) {
  std::lock_guard lock(mutex_);
  // The first status wins. cancelled_ is not tested here, because cancelled() sets it and then
  // ends the call through this method.
  if (finished_) {
    return;
  }
  finished_ = true;
  onCancelled_ = nullptr;
  reactor_->Finish(grpc::Status(static_cast<grpc::StatusCode>(status.code), status.message));
}

void GrpcCall::reply(std::string message) {
  std::lock_guard lock(mutex_);
  if (finished_ || cancelled_ || pendingSend_) {
    return;
  }
  finished_ = true;
  onCancelled_ = nullptr;
  grpc::Slice slice(message);
  reactor_->outgoing = grpc::ByteBuffer(&slice, 1);
  reactor_->StartWriteAndFinish(&reactor_->outgoing, grpc::WriteOptions(), grpc::Status::OK);
}

void GrpcCall::setCancelHandler(std::function<void()> onCancelled) {
  {
    std::lock_guard lock(mutex_);
    if (!cancelled_) {
      if (!finished_) {
        onCancelled_ = std::move(onCancelled);
      }
      return;
    }
  }
  // The cancel came first, so the handler runs at once on the caller's thread instead of being
  // lost.
  onCancelled();
}

void GrpcCall::writeDone(bool ok) {
  std::function<void(bool)> done;
  {
    std::lock_guard lock(mutex_);
    done = std::move(pendingSend_);
    // A moved-from function has no specified state, so it is cleared explicitly: send tests it,
    // and done may start the next write.
    pendingSend_ = nullptr;
  }
  if (done) {
    done(ok);
  }
}

void GrpcCall::cancelled() {
  std::function<void()> onCancelled;
  {
    std::lock_guard lock(mutex_);
    if (finished_) {
      return;
    }
    // Set before the handler runs, so a send it makes fails with done(false); a finish it makes
    // stands, and the one below then does nothing.
    cancelled_ = true;
    onCancelled = std::move(onCancelled_);
    onCancelled_ = nullptr;
  }
  if (onCancelled) {
    onCancelled();
  }
  // grpc++ ends a cancelled call only once the reactor finishes it.
  finish({RpcStatus::kCancelled, "cancelled"});
}

void GrpcCall::reactorDone() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  reactor_ = nullptr;
}

}  // namespace KivoApp
