// The fixed table of the pet's 88 user commands, which the application registers in the
// controller's action registry at start-up; the tray menu and the control service list and run
// them from there. Each row names one controller operation and its fixed arguments.
//
//   registerDefaultActions(controller);
//   controller->actions.trigger("groom");  // plays "groom" as a user request
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "KivoApp/behavior/PetController.h"
#include "KivoApp/model/ContextKinds.h"
#include "KivoApp/model/PetEnums.h"

namespace KivoApp {

// The controller operation a default command calls.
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
  comeOutFromWall,
  toggleKeepAwake,
  startSystemActivity,
  stopSystemActivity,
};

// One row of the table. Clips play without click lock as user requests, hides always walk,
// system activities are always persistent, and a sleep has no wake-up time.
struct DefaultAction {
  std::string_view id;
  std::string_view title;  // English, then the Chinese phrase in parentheses
  DefaultCommand command;
  std::string_view argument{};      // the clip (playAnimation), the variant (rest, work)
  WallSide side = WallSide::right;  // hideToWall
  SystemActivity activity = SystemActivity::idle;  // startSystemActivity
};

inline constexpr std::size_t kDefaultActionCount = 88;

// Every default command once, in registration order. Static storage.
std::span<const DefaultAction, kDefaultActionCount> defaultActions();

// Calls the row's controller operation with its fixed arguments. Main thread only.
void runDefaultAction(PetController& controller, const DefaultAction& action);

// Registers every row in `controller`'s registry, in table order. Main thread only. The
// handlers hold the controller weakly (the registry lives inside it) and do nothing once it
// is gone.
void registerDefaultActions(const std::shared_ptr<PetController>& controller);

}  // namespace KivoApp
