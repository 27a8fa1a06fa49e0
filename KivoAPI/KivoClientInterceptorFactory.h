// Client interceptors: code that runs around each call of one method (adding headers, timing,
// logging), and the factory a client asks, per method, for the interceptors of one call.
//
//   struct Auth : ClientInterceptor<kivo::SayRequest, kivo::ActionReply> {
//     void beforeCall(grpc::ClientContext& c, const kivo::SayRequest&) override {
//     c.AddMetadata("x-key", k); }
//   };
#pragma once

#include <memory>
#include <vector>

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include "KivoAPI/kivo.pb.h"

namespace KivoAPI {

// Runs around one call of a method with these request and reply types. An interceptor sees
// the request but must not change it.
template <class Request, class Reply>
class ClientInterceptor {
 public:
  virtual ~ClientInterceptor() = default;
  // Before the call starts, in list order, on the calling thread.
  virtual void beforeCall(grpc::ClientContext& context, const Request& request) = 0;
  // After the call ended, in reverse list order, on a gRPC thread.
  virtual void afterCall(const grpc::Status& status) { (void)status; }
};

template <class Request, class Reply>
using ClientInterceptors = std::vector<std::shared_ptr<ClientInterceptor<Request, Reply>>>;

// One operation per method, in service order; each gives the interceptors for one call of its
// method. Called by the client without any lock held, once per call, on the calling thread.
class KivoClientInterceptorFactory {
 public:
  virtual ~KivoClientInterceptorFactory() = default;

  virtual ClientInterceptors<kivo::PingRequest, kivo::PingReply> pingInterceptors() = 0;
  virtual ClientInterceptors<kivo::GetStateRequest, kivo::Snapshot> getStateInterceptors() = 0;
  virtual ClientInterceptors<kivo::StreamStateRequest, kivo::Snapshot>
  streamStateInterceptors() = 0;
  virtual ClientInterceptors<kivo::ListActionsRequest, kivo::ListActionsReply>
  listActionsInterceptors() = 0;
  virtual ClientInterceptors<kivo::TriggerActionRequest, kivo::ActionReply>
  triggerActionInterceptors() = 0;
  virtual ClientInterceptors<kivo::PlayAnimationRequest, kivo::ActionReply>
  playAnimationInterceptors() = 0;
  virtual ClientInterceptors<kivo::SayRequest, kivo::ActionReply> sayInterceptors() = 0;
  virtual ClientInterceptors<kivo::SetBehaviorModeRequest, kivo::ActionReply>
  setBehaviorModeInterceptors() = 0;
  virtual ClientInterceptors<kivo::SetVisibleRequest, kivo::ActionReply>
  setVisibleInterceptors() = 0;
  virtual ClientInterceptors<kivo::MoveToRequest, kivo::ActionReply> moveToInterceptors() = 0;
  virtual ClientInterceptors<kivo::RecenterRequest, kivo::ActionReply> recenterInterceptors() = 0;
  virtual ClientInterceptors<kivo::SetAppearanceRequest, kivo::ActionReply>
  setAppearanceInterceptors() = 0;
  virtual ClientInterceptors<kivo::ListAppearancesRequest, kivo::ListAppearancesReply>
  listAppearancesInterceptors() = 0;
  virtual ClientInterceptors<kivo::StartTaskRequest, kivo::ActionReply> startTaskInterceptors() = 0;
  virtual ClientInterceptors<kivo::UpdateTaskRequest, kivo::ActionReply>
  updateTaskInterceptors() = 0;
  virtual ClientInterceptors<kivo::CompleteTaskRequest, kivo::ActionReply>
  completeTaskInterceptors() = 0;
};

}  // namespace KivoAPI
