/*
 * Turns a command value into one call on the PetController, so callers can keep commands as plain
 * data. runCommand picks the operation and passes the fields of the call that it needs, leaving
 * the others unread. One command depends on the pet's current state: stopCurrentActivity first
 * asks the controller what is going on and then chooses the matching stop. Nothing is kept between
 * calls.
 */
#include "KivoApp/behavior/DefaultCommand.h"

#include <optional>
#include <string>

namespace KivoApp {
namespace {

// Maps the reported state to the operation that ends it. Neither switch in this file has a default
// label, so compilers that warn about unhandled enumerators point here when a state or command is
// added.
void stopCurrentActivity(PetController& controller) {
  using ActivityState = BehaviorEngine::ActivityState;
  switch (controller.activityState()) {
    case ActivityState::none:
      break;
    // Fishing ends through stopWork, like the three work variants, and has no stop of its own
    // here.
    case ActivityState::write:
    case ActivityState::phone:
    case ActivityState::knit:
    case ActivityState::fish:
      controller.stopWork();
      break;
    case ActivityState::sleep:
      controller.wakeUp();
      break;
    case ActivityState::play:
      controller.stopPlay();
      break;
    case ActivityState::peek:
      controller.comeOutFromWall();
      break;
    case ActivityState::activity:
      controller.stopSystemActivity();
      break;
  }
}

}  // namespace

void runCommand(PetController& controller, const CommandCall& call) {
  static constexpr bool kLockClick = false;
  static constexpr bool kUserInitiated = true;
  static constexpr bool kWalk = true;
  static constexpr bool kPersistent = true;
  // The controller gets an owned string instead of a view; it is empty for commands that set no
  // argument.
  const std::string argument(call.argument);
  switch (call.command) {
    case DefaultCommand::playAnimation:
      controller.playAnimation(argument, kLockClick, kUserInitiated);
      break;
    case DefaultCommand::lieRest:
      controller.lieRest();
      break;
    case DefaultCommand::swapToSit:
      controller.swapToSit();
      break;
    case DefaultCommand::swapToStand:
      controller.swapToStand();
      break;
    case DefaultCommand::sleep:
      controller.sleep(std::nullopt);
      break;
    case DefaultCommand::rest:
      controller.rest(argument);
      break;
    case DefaultCommand::wakeUp:
      controller.wakeUp();
      break;
    case DefaultCommand::work:
      controller.work(argument);
      break;
    case DefaultCommand::stopWork:
      controller.stopWork();
      break;
    case DefaultCommand::fish:
      controller.fish();
      break;
    case DefaultCommand::play:
      controller.play();
      break;
    case DefaultCommand::stopPlay:
      controller.stopPlay();
      break;
    case DefaultCommand::hideToWall:
      controller.hideToWall(call.side, kWalk);
      break;
    case DefaultCommand::hideToNearerWall:
      // The empty side leaves the choice of wall to the controller. call.side is not used, as its
      // default of right would look like a real choice.
      controller.hideToWall(std::nullopt, kWalk);
      break;
    case DefaultCommand::comeOutFromWall:
      controller.comeOutFromWall();
      break;
    case DefaultCommand::toggleKeepAwake:
      controller.toggleKeepAwake();
      break;
    case DefaultCommand::startSystemActivity:
      controller.startSystemActivity(call.activity, kPersistent);
      break;
    case DefaultCommand::stopSystemActivity:
      controller.stopSystemActivity();
      break;
    case DefaultCommand::stopCurrentActivity:
      stopCurrentActivity(controller);
      break;
  }
}

}  // namespace KivoApp
