// The server side of the service "kivo.Kivo": one operation per method, in service order, and
// the routing that turns each incoming call into the matching operation. The control service
// implements the operations; the transport adapters hand calls to handle().
//
//   class Service : public KivoAsyncProvider { void ping(...) override { respond(reply); } ... };
//   adapter.serve(std::make_shared<Service>());  // every call goes through handle()
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "KivoAPI/kivo.pb.h"
#include "KivoApp/control/ResponseStream.h"
#include "KivoApp/control/RpcCall.h"

namespace KivoApp {

// Operations are called on the transport's thread and must not block: each answers once,
// later or at once, through `respond` (callable from any thread). None fails.
class KivoAsyncProvider : public RpcHandler {
 public:
  template <class Reply>
  using Respond = std::function<void(Reply reply)>;
  using SnapshotResponses = std::shared_ptr<ResponseStream<kivo::Snapshot>>;

  static constexpr const char* kUndecodableMessage = "unknown error processing request";

  // Routes by the exact, case-sensitive request path among the 16 of the method table, decodes
  // the request as that method's request type and calls its operation. An unknown path
  // finishes with status 12 and "'<path>' is not implemented"; an undecodable body with status
  // 13 and kUndecodableMessage. In both cases no operation runs.
  void handle(std::shared_ptr<RpcCall> call, std::string request) final;

  virtual void ping(kivo::PingRequest request, Respond<kivo::PingReply> respond) = 0;
  virtual void getState(kivo::GetStateRequest request, Respond<kivo::Snapshot> respond) = 0;
  // Sends any number of snapshots on `stream` and finishes it.
  virtual void streamState(kivo::StreamStateRequest request, SnapshotResponses responses) = 0;
  virtual void listActions(kivo::ListActionsRequest request,
                           Respond<kivo::ListActionsReply> respond) = 0;
  virtual void triggerAction(kivo::TriggerActionRequest request,
                             Respond<kivo::ActionReply> respond) = 0;
  virtual void playAnimation(kivo::PlayAnimationRequest request,
                             Respond<kivo::ActionReply> respond) = 0;
  virtual void say(kivo::SayRequest request, Respond<kivo::ActionReply> respond) = 0;
  virtual void setBehaviorMode(kivo::SetBehaviorModeRequest request,
                               Respond<kivo::ActionReply> respond) = 0;
  virtual void setVisible(kivo::SetVisibleRequest request, Respond<kivo::ActionReply> respond) = 0;
  virtual void moveTo(kivo::MoveToRequest request, Respond<kivo::ActionReply> respond) = 0;
  virtual void recenter(kivo::RecenterRequest request, Respond<kivo::ActionReply> respond) = 0;
  virtual void setAppearance(kivo::SetAppearanceRequest request,
                             Respond<kivo::ActionReply> respond) = 0;
  virtual void listAppearances(kivo::ListAppearancesRequest request,
                               Respond<kivo::ListAppearancesReply> respond) = 0;
  virtual void startTask(kivo::StartTaskRequest request, Respond<kivo::ActionReply> respond) = 0;
  virtual void updateTask(kivo::UpdateTaskRequest request, Respond<kivo::ActionReply> respond) = 0;
  virtual void completeTask(kivo::CompleteTaskRequest request,
                            Respond<kivo::ActionReply> respond) = 0;
};

}  // namespace KivoApp
