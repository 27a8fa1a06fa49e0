// The control service: the 16 methods of "kivo.Kivo" on top of the pet controller. Queries
// answer from the controller's state, commands call one controller or registry operation and
// reply at once; StreamState sends the current snapshot and then one per broadcast.
//
//   auto service = std::make_shared<KivoService>(controller, loop, Log::shared());
//   transport.serve(service);  // KivoService is the RpcHandler of the control port
#pragma once

#include <memory>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/control/KivoAsyncProvider.h"
#include "KivoApp/control/SendExecutor.h"
#include "KivoApp/model/Log.h"

namespace KivoApp {

// Operations run on the transport's thread and never block it: every method but Ping and
// ListAppearances posts its pet work to `loop` (the controller's main thread) and replies from
// there; Ping and ListAppearances answer at once. No method refuses a value: unknown modes
// become autonomous, a say duration that is not above 0 becomes kDefaultSayDuration.
class KivoService final : public KivoAsyncProvider {
 public:
  static constexpr double kDefaultSayDuration = 3.0;

  // `controller`, `loop` (its main thread) and `log` must outlive every call in progress. State
  // streams send from `sends`, by default SendThreads of the service's own.
  KivoService(std::shared_ptr<PetController> controller, MainLoop& loop, Log& log,
              std::shared_ptr<SendExecutor> sends);
  KivoService(std::shared_ptr<PetController> controller, MainLoop& loop, Log& log);

  void ping(kivo::PingRequest request, Respond<kivo::PingReply> respond) override;
  void getState(kivo::GetStateRequest request, Respond<kivo::Snapshot> respond) override;
  // Subscribes on the main thread and sends each snapshot only after the previous send
  // completed (StateStreamPump, which also holds the texts named here). Logs kSubscribedLine; a
  // cancelled or vanished peer (noticed by the call's cancel notice or a failed send, whichever
  // comes first) logs kUnsubscribedLine once and ends the subscription; a reader that lags past
  // SnapshotStream's limits is finished with status 8 and kBacklogMessage.
  void streamState(kivo::StreamStateRequest request, SnapshotResponses responses) override;
  void listActions(kivo::ListActionsRequest request,
                   Respond<kivo::ListActionsReply> respond) override;
  void triggerAction(kivo::TriggerActionRequest request,
                     Respond<kivo::ActionReply> respond) override;
  void playAnimation(kivo::PlayAnimationRequest request,
                     Respond<kivo::ActionReply> respond) override;
  void say(kivo::SayRequest request, Respond<kivo::ActionReply> respond) override;
  void setBehaviorMode(kivo::SetBehaviorModeRequest request,
                       Respond<kivo::ActionReply> respond) override;
  // Sets the flag (broadcasting), then runs the registered action "show" or "hide", if any.
  void setVisible(kivo::SetVisibleRequest request, Respond<kivo::ActionReply> respond) override;
  void moveTo(kivo::MoveToRequest request, Respond<kivo::ActionReply> respond) override;
  void recenter(kivo::RecenterRequest request, Respond<kivo::ActionReply> respond) override;
  void setAppearance(kivo::SetAppearanceRequest request,
                     Respond<kivo::ActionReply> respond) override;
  void listAppearances(kivo::ListAppearancesRequest request,
                       Respond<kivo::ListAppearancesReply> respond) override;
  void startTask(kivo::StartTaskRequest request, Respond<kivo::ActionReply> respond) override;
  void updateTask(kivo::UpdateTaskRequest request, Respond<kivo::ActionReply> respond) override;
  void completeTask(kivo::CompleteTaskRequest request, Respond<kivo::ActionReply> respond) override;

 private:
  // Runs `work` with the controller on the main thread and responds with what it returns.
  template <class Reply, class Work>
  void onMain(Respond<Reply> respond, Work work);
  // The same for commands: `work` returns the reply's message, `ok` is true.
  template <class Work>
  void command(Respond<kivo::ActionReply> respond, Work work);

  const std::shared_ptr<PetController> controller_;
  MainLoop& loop_;
  Log& log_;
  const std::shared_ptr<SendExecutor> sends_;
};

}  // namespace KivoApp
