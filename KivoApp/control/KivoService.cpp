/*
 * Turns each control request into one piece of work on the pet controller and one reply. A method
 * copies what it needs out of the request on the calling thread, then passes a lambda to command()
 * or onMain(), which posts it to the main loop; the reply is built and sent from that posted task.
 * Ping and the appearance list need no controller state and reply on the calling thread instead.
 * State streaming leaves this pattern: the call is handed whole to StateStreamPump, together with
 * the shared send executor.
 */
#include "KivoApp/control/KivoService.h"

#include <string>
#include <utility>

#include "KivoApp/control/KivoMapping.h"
#include "KivoApp/control/SendThreads.h"
#include "KivoApp/control/StateStreamPump.h"
#include "KivoApp/model/EnumText.h"
#include "KivoApp/model/PaletteLibrary.h"
#include "KivoApp/model/PetEnums.h"

namespace KivoApp {
namespace {

constexpr const char* kPong = "pong";

kivo::ActionReply actionReply(bool ok, std::string message) {
  kivo::ActionReply reply;
  reply.set_ok(ok);
  reply.set_message(std::move(message));
  return reply;
}

// A declared mode number selects the mode in the same position; any other, autonomous.
BehaviorMode modeFor(int number) {
  // Compares instead of casting, so a number without a declared mode never becomes a BehaviorMode
  // value.
  for (const BehaviorMode mode : allCases<BehaviorMode>) {
    if (static_cast<int>(mode) == number) {
      return mode;
    }
  }
  return BehaviorMode::autonomous;
}

}  // namespace

// Only the controller and the executor are owned; `loop` and `log` are kept as references.
KivoService::KivoService(std::shared_ptr<PetController> controller, MainLoop& loop, Log& log,
                         std::shared_ptr<SendExecutor> sends)
    : controller_(std::move(controller)), loop_(loop), log_(log), sends_(std::move(sends)) {}

// Here the service is the executor's lasting owner, since a running pump holds it only weakly:
// destroying the service ends the send threads.
KivoService::KivoService(std::shared_ptr<PetController> controller, MainLoop& loop, Log& log)
    : KivoService(std::move(controller), loop, log,
                  std::make_shared<SendThreads>(SendThreads::defaultCount())) {}

template <class Reply, class Work>
void KivoService::onMain(Respond<Reply> respond, Work work) {
  // The task holds its own reference to the controller, so the controller lives until the work has
  // run even if the service is gone by then. `mutable` lets `work` and `respond` change their own
  // captures when called.
  loop_.post([controller = controller_, respond = std::move(respond),
              work = std::move(work)]() mutable { respond(work(*controller)); });
}

template <class Work>
void KivoService::command(Respond<kivo::ActionReply> respond, Work work) {
  // The reply follows the operation, and `ok` says only that the operation was called, not that it
  // had an effect.
  onMain(std::move(respond), [work = std::move(work)](PetController& controller) mutable {
    return actionReply(true, work(controller));
  });
}

void KivoService::ping(kivo::PingRequest request, Respond<kivo::PingReply> respond) {
  kivo::PingReply reply;
  reply.set_message(request.message().empty() ? kPong : request.message());
  respond(std::move(reply));
}

void KivoService::getState(kivo::GetStateRequest, Respond<kivo::Snapshot> respond) {
  // Reading the state and converting it both happen in the main-thread task, so the transport's
  // thread never touches the controller.
  onMain(std::move(respond), [](PetController& controller) {
    return KivoMapping::toProtoSnapshot(controller.snapshot());
  });
}

void KivoService::streamState(kivo::StreamStateRequest, SnapshotResponses responses) {
  StateStreamPump::start(controller_, loop_, sends_, log_, std::move(responses));
}

void KivoService::listActions(kivo::ListActionsRequest, Respond<kivo::ListActionsReply> respond) {
  onMain(std::move(respond), [](PetController& controller) {
    kivo::ListActionsReply reply;
    for (const ActionRegistry::Action& action : controller.actions.all()) {
      // The reply owns the new entry; `info` fills it in place.
      kivo::ActionInfo& info = *reply.add_actions();
      info.set_id(action.id);
      info.set_title(action.title);
    }
    return reply;
  });
}

void KivoService::triggerAction(kivo::TriggerActionRequest request,
                                Respond<kivo::ActionReply> respond) {
  // Uses onMain() because this reply can carry `ok` false: an unregistered id "dance" gives
  // "unknown action dance".
  onMain(std::move(respond), [id = request.id()](PetController& controller) {
    return controller.actions.trigger(id) ? actionReply(true, "triggered " + id)
                                          : actionReply(false, "unknown action " + id);
  });
}

void KivoService::playAnimation(kivo::PlayAnimationRequest request,
                                Respond<kivo::ActionReply> respond) {
  // The name is not checked here; the reply repeats it as sent, whatever the controller makes of
  // it.
  command(std::move(respond), [name = request.name()](PetController& controller) {
    controller.playAnimation(name, /*lockClick=*/false, /*userInitiated=*/true);
    return "play " + name;
  });
}

void KivoService::say(kivo::SayRequest request, Respond<kivo::ActionReply> respond) {
  // Not above 0 (NaN included) means "the default".
  const double asked = request.duration_seconds();
  // For example, -2 and 0 become 3.0 while 0.5 stays 0.5; there is no upper limit at this point.
  const double duration = asked > 0 ? asked : kDefaultSayDuration;
  command(std::move(respond), [text = request.text(), duration](PetController& controller) {
    controller.say(text, duration);
    return std::string("say");
  });
}

void KivoService::setBehaviorMode(kivo::SetBehaviorModeRequest request,
                                  Respond<kivo::ActionReply> respond) {
  const BehaviorMode mode = modeFor(request.mode());
  command(std::move(respond), [mode](PetController& controller) {
    controller.setMode(mode);
    // Names the mode actually set, so a client that sent an undeclared number can see the fallback
    // in the reply.
    return "mode " + std::string(toString(mode));
  });
}

void KivoService::setVisible(kivo::SetVisibleRequest request, Respond<kivo::ActionReply> respond) {
  command(std::move(respond), [visible = request.visible()](PetController& controller) {
    controller.setVisible(visible);
    // The result is ignored, so the reply stays `ok` when no such action is registered.
    controller.actions.trigger(visible ? "show" : "hide");  // only when registered
    return std::string(visible ? "visible true" : "visible false");
  });
}

void KivoService::moveTo(kivo::MoveToRequest request, Respond<kivo::ActionReply> respond) {
  // The coordinates are captured by value because the request is gone once this method returns;
  // they go to the controller unchanged.
  command(std::move(respond), [x = request.x(), y = request.y()](PetController& controller) {
    controller.moveTo(x, y);
    return std::string("move");
  });
}

void KivoService::recenter(kivo::RecenterRequest, Respond<kivo::ActionReply> respond) {
  command(std::move(respond), [](PetController& controller) {
    controller.recenter();
    return std::string("recenter");
  });
}

void KivoService::setAppearance(kivo::SetAppearanceRequest request,
                                Respond<kivo::ActionReply> respond) {
  command(std::move(respond), [name = request.name()](PetController& controller) {
    controller.setAppearance(name);
    return "appearance " + name;
  });
}

void KivoService::listAppearances(kivo::ListAppearancesRequest,
                                  Respond<kivo::ListAppearancesReply> respond) {
  kivo::ListAppearancesReply reply;
  for (const std::string_view name : PaletteLibrary::names) {
    // Copies out of the library's view, so the reply owns its text.
    reply.add_names(std::string(name));
  }
  respond(std::move(reply));
}

void KivoService::startTask(kivo::StartTaskRequest request, Respond<kivo::ActionReply> respond) {
  command(std::move(respond),
          [name = request.name(), progress = request.progress()](PetController& controller) {
            // The progress is passed on as sent, with no range check here.
            controller.startTask(name, progress);
            return "task started " + name;
          });
}

void KivoService::updateTask(kivo::UpdateTaskRequest request, Respond<kivo::ActionReply> respond) {
  command(std::move(respond), [progress = request.progress()](PetController& controller) {
    // Only the progress goes along, no task name, so the controller decides what it applies to.
    controller.updateTask(progress);
    return std::string("task updated");
  });
}

void KivoService::completeTask(kivo::CompleteTaskRequest, Respond<kivo::ActionReply> respond) {
  command(std::move(respond), [](PetController& controller) {
    // The reply is the same whether or not a task was running.
    controller.completeTask();
    return std::string("task completed");
  });
}

}  // namespace KivoApp
