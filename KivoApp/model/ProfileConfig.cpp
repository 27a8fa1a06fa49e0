/*
 * Resolves optional profile settings that need more than a plain fallback: present numbers are
 * raised to a minimum, and an empty list counts as absent. Lists are returned as copies.
 */
#include "KivoApp/model/ProfileConfig.h"

#include <algorithm>

namespace KivoApp {
namespace {

template <std::size_t N>
std::vector<std::string> nonEmptyOr(const std::optional<std::vector<std::string>>& list,
                                    const std::array<std::string_view, N>& builtIn) {
  if (list && !list->empty()) {
    return *list;
  }
  return {builtIn.begin(), builtIn.end()};
}

}  // namespace

double ProfileConfig::activityFactor() const {
  // The minimum applies to present values only: 0 gives 0.1, absent gives 1.
  return activity ? std::max(*activity, minActivityFactor) : defaultActivityFactor;
}

std::vector<std::string> ProfileConfig::idleLoopList() const {
  if (idleLoops && !idleLoops->empty()) {
    return *idleLoops;
  }
  // Also reached when idleLoops is present but empty; the action is returned even if it is an
  // empty string.
  if (idleFiller) {
    return {idleFiller->action};
  }
  return {std::string(defaultIdleLoop)};
}

std::vector<std::string> ProfileConfig::playActionList() const {
  return nonEmptyOr(playActions, builtInPlayActions);
}

int64_t ProfileConfig::playN() const {
  return playCount ? std::max(*playCount, minSessionCount) : defaultPlayCount;
}

std::vector<std::string> ProfileConfig::fishVariantList() const {
  return nonEmptyOr(fishVariants, builtInFishVariants);
}

int64_t ProfileConfig::fishN() const {
  return fishCount ? std::max(*fishCount, minSessionCount) : defaultFishCount;
}

}  // namespace KivoApp
