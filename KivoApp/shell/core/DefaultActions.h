// The fixed table of the pet's 88 user commands, which the application registers in the
// controller's action registry at start-up; the tray menu and the control service list and run
// them from there. Each row names one of the pet's commands (DefaultCommand) and its fixed
// arguments.
//
//   registerDefaultActions(controller);
//   controller->actions.trigger("groom");  // plays "groom" as a user request
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "KivoApp/behavior/DefaultCommand.h"
#include "KivoApp/behavior/PetController.h"

namespace KivoApp {

// One row of the table: a command with its fixed arguments, under the id and title the
// registry lists.
struct DefaultAction : CommandCall {
  std::string_view id;
  std::string_view title;  // English, then the Chinese phrase in parentheses
};

inline constexpr std::size_t kDefaultActionCount = 88;

// Every default command once, in registration order. Static storage.
std::span<const DefaultAction, kDefaultActionCount> defaultActions();

// Registers every row in `controller`'s registry, in table order. Main thread only. The
// handlers hold the controller weakly (the registry lives inside it) and do nothing once it
// is gone.
void registerDefaultActions(const std::shared_ptr<PetController>& controller);

}  // namespace KivoApp
