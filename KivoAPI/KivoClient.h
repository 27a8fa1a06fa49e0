// A client of the service "kivo.Kivo" over a grpc++ channel: one future-style and one
// callback-style operation per unary method, and the state stream. Thin over the generated
// kivo::Kivo::Stub; the paths are those of the method table.
//
//   KivoClient client(grpc::CreateChannel("127.0.0.1:50519", grpc::InsecureChannelCredentials()));
//   CallResult<kivo::PingReply> pong = client.ping({}).get();  // pong.reply.message() == "pong"
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include "KivoAPI/CallOptions.h"
#include "KivoAPI/KivoClientInterceptorFactory.h"
#include "KivoAPI/KivoMetadata.h"
#include "KivoAPI/kivo.grpc.pb.h"
#include "KivoAPI/kivo.pb.h"

namespace KivoAPI {

// The outcome of a unary call: the reply is meaningful only when status.ok().
template <class Reply>
struct CallResult {
  grpc::Status status;
  Reply reply;

  bool ok() const { return status.ok(); }
};

template <class Reply>
using Completion = std::function<void(CallResult<Reply> result)>;

// A running StreamState call. Shared by the caller and the call itself; safe from any thread.
class StateStreamCall {
 public:
  StateStreamCall(std::shared_ptr<grpc::ChannelInterface> channel,
                  std::shared_ptr<grpc::ClientContext> context,
                  std::shared_future<grpc::Status> status)
      : channel_(std::move(channel)), context_(std::move(context)), status_(std::move(status)) {}

  // Ends the call from this side (status CANCELLED unless it had already ended).
  void cancel() { context_->TryCancel(); }
  // Ready once the call has ended, with its final status.
  std::shared_future<grpc::Status> status() const { return status_; }

 private:
  std::shared_ptr<grpc::ChannelInterface> channel_;  // let go after the context, which holds it
  std::shared_ptr<grpc::ClientContext> context_;
  std::shared_future<grpc::Status> status_;
};

// Safe to use from several threads at once. The defaults and the interceptor factory are
// guarded by one mutex, held only to copy or replace them (never while a call or the factory
// runs); the channel never changes. Calls never wait for the server and add no error handling:
// the outcome is the runtime's status. A call may outlive its client: it holds the channel until
// it ends.
class KivoClient {
 public:
  static constexpr std::string_view serviceName = KivoClientMetadata::serviceFullName;

  explicit KivoClient(std::shared_ptr<grpc::ChannelInterface> channel,
                      CallOptions defaultCallOptions = {},
                      std::shared_ptr<KivoClientInterceptorFactory> interceptors = nullptr);

  const std::shared_ptr<grpc::ChannelInterface>& channel() const { return channel_; }

  // Options of calls that bring none.
  CallOptions defaultCallOptions() const;
  void setDefaultCallOptions(CallOptions options);
  // Changes the defaults in place, holding the lock across read, change and write so that
  // concurrent changes never lose one another. `change` must not call back into the client.
  void changeDefaultCallOptions(const std::function<void(CallOptions&)>& change);

  // The interceptor factory; absent: every call runs without interceptors.
  std::shared_ptr<KivoClientInterceptorFactory> interceptors() const;
  void setInterceptors(std::shared_ptr<KivoClientInterceptorFactory> factory);
  // As changeDefaultCallOptions, for the factory.
  void changeInterceptors(
      const std::function<void(std::shared_ptr<KivoClientInterceptorFactory>&)>& change);

  // Future-style unary calls: return at once; the future holds the outcome. Absent `options`
  // means the defaults (read at the call); given options are used whole.
  using Options = std::optional<CallOptions>;
  std::future<CallResult<kivo::PingReply>> ping(const kivo::PingRequest& r, Options o = {});
  std::future<CallResult<kivo::Snapshot>> getState(const kivo::GetStateRequest& r, Options o = {});
  std::future<CallResult<kivo::ListActionsReply>> listActions(const kivo::ListActionsRequest& r,
                                                              Options o = {});
  std::future<CallResult<kivo::ActionReply>> triggerAction(const kivo::TriggerActionRequest& r,
                                                           Options o = {});
  std::future<CallResult<kivo::ActionReply>> playAnimation(const kivo::PlayAnimationRequest& r,
                                                           Options o = {});
  std::future<CallResult<kivo::ActionReply>> say(const kivo::SayRequest& r, Options o = {});
  std::future<CallResult<kivo::ActionReply>> setBehaviorMode(const kivo::SetBehaviorModeRequest& r,
                                                             Options o = {});
  std::future<CallResult<kivo::ActionReply>> setVisible(const kivo::SetVisibleRequest& r,
                                                        Options o = {});
  std::future<CallResult<kivo::ActionReply>> moveTo(const kivo::MoveToRequest& r, Options o = {});
  std::future<CallResult<kivo::ActionReply>> recenter(const kivo::RecenterRequest& r,
                                                      Options o = {});
  std::future<CallResult<kivo::ActionReply>> setAppearance(const kivo::SetAppearanceRequest& r,
                                                           Options o = {});
  std::future<CallResult<kivo::ListAppearancesReply>> listAppearances(
      const kivo::ListAppearancesRequest& r, Options o = {});
  std::future<CallResult<kivo::ActionReply>> startTask(const kivo::StartTaskRequest& r,
                                                       Options o = {});
  std::future<CallResult<kivo::ActionReply>> updateTask(const kivo::UpdateTaskRequest& r,
                                                        Options o = {});
  std::future<CallResult<kivo::ActionReply>> completeTask(const kivo::CompleteTaskRequest& r,
                                                          Options o = {});

  // Callback-style unary calls: return at once; `done` runs once, on a gRPC thread.
  void pingAsync(const kivo::PingRequest& r, Completion<kivo::PingReply> done, Options o = {});
  void getStateAsync(const kivo::GetStateRequest& r, Completion<kivo::Snapshot> done,
                     Options o = {});
  void listActionsAsync(const kivo::ListActionsRequest& r, Completion<kivo::ListActionsReply> done,
                        Options o = {});
  void triggerActionAsync(const kivo::TriggerActionRequest& r, Completion<kivo::ActionReply> done,
                          Options o = {});
  void playAnimationAsync(const kivo::PlayAnimationRequest& r, Completion<kivo::ActionReply> done,
                          Options o = {});
  void sayAsync(const kivo::SayRequest& r, Completion<kivo::ActionReply> done, Options o = {});
  void setBehaviorModeAsync(const kivo::SetBehaviorModeRequest& r,
                            Completion<kivo::ActionReply> done, Options o = {});
  void setVisibleAsync(const kivo::SetVisibleRequest& r, Completion<kivo::ActionReply> done,
                       Options o = {});
  void moveToAsync(const kivo::MoveToRequest& r, Completion<kivo::ActionReply> done,
                   Options o = {});
  void recenterAsync(const kivo::RecenterRequest& r, Completion<kivo::ActionReply> done,
                     Options o = {});
  void setAppearanceAsync(const kivo::SetAppearanceRequest& r, Completion<kivo::ActionReply> done,
                          Options o = {});
  void listAppearancesAsync(const kivo::ListAppearancesRequest& r,
                            Completion<kivo::ListAppearancesReply> done, Options o = {});
  void startTaskAsync(const kivo::StartTaskRequest& r, Completion<kivo::ActionReply> done,
                      Options o = {});
  void updateTaskAsync(const kivo::UpdateTaskRequest& r, Completion<kivo::ActionReply> done,
                       Options o = {});
  void completeTaskAsync(const kivo::CompleteTaskRequest& r, Completion<kivo::ActionReply> done,
                         Options o = {});

  // The server stream: returns at once; `onSnapshot` runs once per snapshot received, in
  // order, on a gRPC thread, until the call ends (see StateStreamCall::status()).
  std::shared_ptr<StateStreamCall> streamState(
      const kivo::StreamStateRequest& r, std::function<void(const kivo::Snapshot&)> onSnapshot,
      Options o = {});

 private:
  template <class Request, class Reply, class Start>
  void startUnary(Start start,
                  ClientInterceptors<Request, Reply> (KivoClientInterceptorFactory::*pick)(),
                  const Request& request, Completion<Reply> done, const Options& options);

  template <class Request, class Reply>
  ClientInterceptors<Request, Reply> interceptorsFor(
      ClientInterceptors<Request, Reply> (KivoClientInterceptorFactory::*pick)()) const;

  CallOptions optionsFor(const Options& perCall) const;

  mutable std::mutex lock_;
  CallOptions defaultCallOptions_;
  std::shared_ptr<KivoClientInterceptorFactory> interceptors_;
  const std::shared_ptr<grpc::ChannelInterface> channel_;
  const std::unique_ptr<kivo::Kivo::Stub> stub_;
};

}  // namespace KivoAPI
