/*
 * Both lookups share one linear scan with exact, case-sensitive id comparison, so an earlier
 * record hides later ones with the same id.
 */
#include "KivoApp/model/BehaviorConfig.h"

#include <algorithm>

namespace KivoApp {
namespace {

template <class Record>
std::optional<Record> firstWithId(const std::vector<Record>& records, std::string_view id) {
  const auto found = std::find_if(records.begin(), records.end(),
                                  [id](const Record& record) { return record.id == id; });
  // The record is copied out, so the result does not depend on the vector's lifetime.
  return found == records.end() ? std::nullopt : std::optional<Record>(*found);
}

}  // namespace

std::optional<ActionDef> BehaviorConfig::action(std::string_view name) const {
  return firstWithId(actions, name);
}

std::optional<IdleStateDef> BehaviorConfig::idleState(std::string_view id) const {
  return firstWithId(profile.idleStates, id);
}

}  // namespace KivoApp
