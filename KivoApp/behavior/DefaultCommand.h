// The pet's built-in user commands, named once for every place that offers them: the default
// action table (tray menu and control service) and the control bar's words both name a
// DefaultCommand with its fixed arguments, and runCommand carries it out on the controller.
//
//   runCommand(controller, {.command = DefaultCommand::work, .argument = "knit"});
#pragma once

#include <string_view>

#include "KivoApp/behavior/PetController.h"
#include "KivoApp/model/ContextKinds.h"
#include "KivoApp/model/PetEnums.h"

namespace KivoApp {

// The controller operation a command calls.
enum class DefaultCommand {
  playAnimation,
  lieRest,
  swapToSit,
  swapToStand,
  sleep,
  rest,
  wakeUp,
  work,
  stopWork,
  fish,
  play,
  stopPlay,
  hideToWall,
  hideToNearerWall,
  comeOutFromWall,
  toggleKeepAwake,
  startSystemActivity,
  stopSystemActivity,
  stopCurrentActivity,  // ends whatever the activity state names; nothing when there is none
};

// A command with its fixed arguments. Clips play without click lock as user requests, hides
// always walk, system activities are always persistent, and a sleep has no wake-up time.
struct CommandCall {
  DefaultCommand command;
  std::string_view argument{};      // the clip (playAnimation), the variant (rest, work)
  WallSide side = WallSide::right;  // hideToWall
  SystemActivity activity = SystemActivity::idle;  // startSystemActivity
};

// Calls the command's controller operation with its fixed arguments. Main thread only.
void runCommand(PetController& controller, const CommandCall& call);

}  // namespace KivoApp
