/*
 * Turns each client operation into a gRPC callback call and reports its end through a future, a
 * completion or a stream handle. Unary operations meet in startUnary, the stream in
 * StateStreamReactor; both apply the options, run beforeCall in list order, start the call, and at
 * its end run afterCall in reverse before reporting the final status. What a running call needs
 * lives in an object the call itself keeps alive, so neither the client nor the caller's request
 * has to outlast it. The lock covers only the defaults and the interceptor factory.
 */
#include "KivoAPI/KivoClient.h"

#include <utility>

#include <grpcpp/support/client_callback.h>

#include "KivoAPI/CallbackSafeChannel.h"

namespace KivoAPI {
namespace {

// An empty list makes this a no-op. Entries are dereferenced unchecked, so none may be null.
template <class Interceptors, class Request>
void runBefore(const Interceptors& interceptors, grpc::ClientContext& context,
               const Request& request) {
  for (const auto& interceptor : interceptors) {
    interceptor->beforeCall(context, request);
  }
}

// Must get the same list as runBefore: for {A, B} the order is A, B before the call and B, A after
// it, so interceptors nest.
template <class Interceptors>
void runAfter(const Interceptors& interceptors, const grpc::Status& status) {
  for (auto it = interceptors.rbegin(); it != interceptors.rend(); ++it) {
    (*it)->afterCall(status);
  }
}

// Reads snapshots until the call ends; owns itself from start until OnDone.
class StateStreamReactor : public grpc::ClientReadReactor<kivo::Snapshot> {
 public:
  using Interceptors = ClientInterceptors<kivo::StreamStateRequest, kivo::Snapshot>;

  // Prepares a reactor and starts its call without waiting for the server. The request is copied
  // into the reactor because gRPC is given a pointer to it.
  static std::shared_ptr<StateStreamCall> start(
      const std::shared_ptr<grpc::ChannelInterface>& channel, kivo::Kivo::Stub& stub,
      const CallOptions& options, Interceptors interceptors,
      const kivo::StreamStateRequest& request,
      std::function<void(const kivo::Snapshot&)> onSnapshot) {
    auto reactor = std::make_shared<StateStreamReactor>(
        Key{}, channel, request, std::move(interceptors), std::move(onSnapshot));
    // A deliberate cycle: it keeps the reactor alive once the local pointer is gone, until OnDone
    // breaks it.
    reactor->self_ = reactor;
    options.applyTo(*reactor->context_);
    // Runs after the options, so interceptors find the deadline and headers already in the
    // context, and before the start, while headers can still be added.
    runBefore(reactor->interceptors_, *reactor->context_, reactor->request_);
    // The handle shares the context and the status but not the reactor, so dropping it neither
    // cancels the stream nor frees what the callbacks use.
    auto call = std::make_shared<StateStreamCall>(channel, reactor->context_, reactor->status_);
    stub.async()->StreamState(reactor->context_.get(), &reactor->request_, reactor.get());
    // Registers the first read ahead of StartCall, which sets the call going; later reads are
    // asked for by OnReadDone.
    reactor->StartRead(&reactor->snapshot_);
    reactor->StartCall();
    return call;
  }

  void OnReadDone(bool ok) override {
    noteCallbackThread();
    if (!ok) {
      return;  // the stream is over; OnDone follows with the status
    }
    // An empty callback is allowed: the stream is then read to its end and the snapshots are
    // dropped.
    if (onSnapshot_) {
      onSnapshot_(snapshot_);
    }
    // Asked for only after the callback returns, because the read overwrites snapshot_. A slow
    // callback thus delays the next snapshot instead of overlapping it.
    StartRead(&snapshot_);
  }

  void OnDone(const grpc::Status& status) override {
    // Must precede the reset below, which may drop the last hold on the channel; the mark makes
    // callbackSafe's deleter release it on another thread.
    noteCallbackThread();
    runAfter(interceptors_, status);
    // Comes after the interceptors, so whoever waits on the handle's status finds their afterCall
    // finished.
    promise_.set_value(status);
    self_.reset();  // last use of this object
  }

 private:
  struct Key {};  // only start() builds a reactor

 public:
  // Public because std::make_shared has to reach it; the private Key parameter reserves it for
  // start().
  StateStreamReactor(Key, std::shared_ptr<grpc::ChannelInterface> channel,
                     const kivo::StreamStateRequest& request, Interceptors interceptors,
                     std::function<void(const kivo::Snapshot&)> onSnapshot)
      : channel_(std::move(channel)),
        context_(std::make_shared<grpc::ClientContext>()),
        request_(request),
        interceptors_(std::move(interceptors)),
        onSnapshot_(std::move(onSnapshot)),
        status_(promise_.get_future().share()) {}

 private:
  std::shared_ptr<StateStreamReactor> self_;
  std::shared_ptr<grpc::ChannelInterface> channel_;  // let go after the context, which holds it
  std::shared_ptr<grpc::ClientContext> context_;     // shared with the handle for cancel()
  kivo::StreamStateRequest request_;
  kivo::Snapshot snapshot_;
  Interceptors interceptors_;
  std::function<void(const kivo::Snapshot&)> onSnapshot_;
  std::promise<grpc::Status> promise_;
  // Must stay declared after promise_, from which the constructor initialises it.
  std::shared_future<grpc::Status> status_;
};

// Adapts a callback-style start to a future. The promise is shared because std::function needs a
// copyable callable and a promise can only be moved. `start` runs before this returns, so it may
// capture the caller's locals by reference.
template <class Reply, class Start>
std::future<CallResult<Reply>> futureOf(Start start) {
  auto promise = std::make_shared<std::promise<CallResult<Reply>>>();
  auto future = promise->get_future();
  start([promise](CallResult<Reply> result) { promise->set_value(std::move(result)); });
  return future;
}

}  // namespace

// The stub is built from the member channel_, not the moved-from parameter, so its calls go
// through the wrapped channel; this relies on channel_ being declared before stub_.
KivoClient::KivoClient(std::shared_ptr<grpc::ChannelInterface> channel,
                       CallOptions defaultCallOptions,
                       std::shared_ptr<KivoClientInterceptorFactory> interceptors)
    : defaultCallOptions_(std::move(defaultCallOptions)),
      interceptors_(std::move(interceptors)),
      channel_(callbackSafe(std::move(channel))),
      stub_(kivo::Kivo::NewStub(channel_)) {}

CallOptions KivoClient::defaultCallOptions() const {
  std::lock_guard hold(lock_);
  return defaultCallOptions_;
}

// Affects later calls only: a call already started has its settings written into its own context.
void KivoClient::setDefaultCallOptions(CallOptions options) {
  std::lock_guard hold(lock_);
  defaultCallOptions_ = std::move(options);
}

// If `change` throws, the lock is released but edits made so far remain.
void KivoClient::changeDefaultCallOptions(const std::function<void(CallOptions&)>& change) {
  std::lock_guard hold(lock_);
  change(defaultCallOptions_);
}

// Returns a shared hold, so a factory replaced meanwhile stays alive while the caller uses it.
std::shared_ptr<KivoClientInterceptorFactory> KivoClient::interceptors() const {
  std::lock_guard hold(lock_);
  return interceptors_;
}

void KivoClient::setInterceptors(std::shared_ptr<KivoClientInterceptorFactory> factory) {
  std::lock_guard hold(lock_);
  interceptors_ = std::move(factory);
}

void KivoClient::changeInterceptors(
    const std::function<void(std::shared_ptr<KivoClientInterceptorFactory>&)>& change) {
  std::lock_guard hold(lock_);
  change(interceptors_);
}

// Nothing is merged: with a default timeout of 2 s, a call that brings only waitForReady = true
// runs with no deadline.
CallOptions KivoClient::optionsFor(const Options& perCall) const {
  return perCall ? *perCall : defaultCallOptions();
}

// `pick` names the factory method for the call's request and reply types. Without a factory the
// list is empty, and runBefore and runAfter do nothing.
template <class Request, class Reply>
ClientInterceptors<Request, Reply> KivoClient::interceptorsFor(
    ClientInterceptors<Request, Reply> (KivoClientInterceptorFactory::*pick)()) const {
  const auto factory = interceptors();  // a separate hold; the factory runs without the lock
  return factory ? ((*factory).*pick)() : ClientInterceptors<Request, Reply>{};
}

// Common path of the unary calls. Context, messages, interceptors and completion go into one
// shared Call, which the final callback captures; it therefore lives until gRPC lets go of that
// callback. `done` must not be empty, since it is invoked unchecked.
template <class Request, class Reply, class Start>
void KivoClient::startUnary(
    Start start, ClientInterceptors<Request, Reply> (KivoClientInterceptorFactory::*pick)(),
    const Request& request, Completion<Reply> done, const Options& options) {
  struct Call {
    std::shared_ptr<grpc::ChannelInterface> channel;  // let go after the context, which holds it
    grpc::ClientContext context;
    Request request;
    Reply reply;
    ClientInterceptors<Request, Reply> interceptors;
    Completion<Reply> done;
  };
  auto call = std::make_shared<Call>();
  call->channel = channel_;
  call->request = request;
  call->done = std::move(done);
  optionsFor(options).applyTo(call->context);
  call->interceptors = interceptorsFor(pick);
  runBefore(call->interceptors, call->context, call->request);
  // gRPC gets raw pointers into the Call; the captured `call` is what keeps them valid after this
  // function returns.
  start(*stub_->async(), &call->context, &call->request, &call->reply, [call](grpc::Status status) {
    noteCallbackThread();
    runAfter(call->interceptors, status);
    // The interceptors have read the status by now, so it can be moved out. The reply is handed
    // over even when the status is an error.
    call->done({std::move(status), std::move(call->reply)});
  });
}

// Each unary method: the future-style operation waits on the callback-style one, which starts
// the generated stub's callback call of the same method.
#define KIVO_CLIENT_UNARY(operation, Method, Request, Reply)                                      \
  std::future<CallResult<Reply>> KivoClient::operation(const Request& request, Options options) { \
    return futureOf<Reply>([&](Completion<Reply> done) {                                          \
      operation##Async(request, std::move(done), std::move(options));                             \
    });                                                                                           \
  }                                                                                               \
  void KivoClient::operation##Async(const Request& request, Completion<Reply> done,               \
                                    Options options) {                                            \
    startUnary(                                                                                   \
        [](kivo::Kivo::Stub::async_interface& stub, grpc::ClientContext* context,                 \
           const Request* message, Reply* reply, std::function<void(grpc::Status)> finished) {    \
          stub.Method(context, message, reply, std::move(finished));                              \
        },                                                                                        \
        &KivoClientInterceptorFactory::operation##Interceptors, request, std::move(done),         \
        options);                                                                                 \
  }

// This line defines ping and pingAsync, calls the stub's Ping and picks pingInterceptors. A new
// unary method needs matching names in the client, the stub and the factory, or it does not
// compile.
KIVO_CLIENT_UNARY(ping, Ping, kivo::PingRequest, kivo::PingReply)
KIVO_CLIENT_UNARY(getState, GetState, kivo::GetStateRequest, kivo::Snapshot)
KIVO_CLIENT_UNARY(listActions, ListActions, kivo::ListActionsRequest, kivo::ListActionsReply)
KIVO_CLIENT_UNARY(triggerAction, TriggerAction, kivo::TriggerActionRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(playAnimation, PlayAnimation, kivo::PlayAnimationRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(say, Say, kivo::SayRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(setBehaviorMode, SetBehaviorMode, kivo::SetBehaviorModeRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(setVisible, SetVisible, kivo::SetVisibleRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(moveTo, MoveTo, kivo::MoveToRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(recenter, Recenter, kivo::RecenterRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(setAppearance, SetAppearance, kivo::SetAppearanceRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(listAppearances, ListAppearances, kivo::ListAppearancesRequest,
                  kivo::ListAppearancesReply)
KIVO_CLIENT_UNARY(startTask, StartTask, kivo::StartTaskRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(updateTask, UpdateTask, kivo::UpdateTaskRequest, kivo::ActionReply)
KIVO_CLIENT_UNARY(completeTask, CompleteTask, kivo::CompleteTaskRequest, kivo::ActionReply)

#undef KIVO_CLIENT_UNARY

std::shared_ptr<StateStreamCall> KivoClient::streamState(
    const kivo::StreamStateRequest& request, std::function<void(const kivo::Snapshot&)> onSnapshot,
    Options options) {
  // Options and interceptors are settled here on the calling thread. The reactor takes its own
  // hold on the channel, while the stub is used only during start().
  return StateStreamReactor::start(
      channel_, *stub_, optionsFor(options),
      interceptorsFor(&KivoClientInterceptorFactory::streamStateInterceptors), request,
      std::move(onSnapshot));
}

}  // namespace KivoAPI
