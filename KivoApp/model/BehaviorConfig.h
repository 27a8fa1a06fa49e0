// The decoded behaviour file: the profile and the action definitions. Immutable once loaded;
// the engine keeps its own copy and finds actions and idle states by name.
//
//   const BehaviorConfig config = BehaviorConfigLoader::shared().load("cat");
//   if (auto lie = config.action("lierest")) ...
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "KivoApp/model/ActionDef.h"
#include "KivoApp/model/ProfileConfig.h"

namespace KivoApp {

struct BehaviorConfig {
  ProfileConfig profile{};
  std::vector<ActionDef> actions{};

  bool operator==(const BehaviorConfig&) const = default;

  // The first action in file order whose id equals `name` exactly, else absent.
  std::optional<ActionDef> action(std::string_view name) const;

  // The first idle state in file order whose id equals `id` exactly, else absent.
  std::optional<IdleStateDef> idleState(std::string_view id) const;
};

}  // namespace KivoApp
