#include "KivoApp/behavior/ActionRegistry.h"

namespace KivoApp {

void ActionRegistry::registerAction(std::string id, std::string title,
                                    std::function<void()> handler) {
  index_[id] = actions_.size();
  actions_.push_back({std::move(id), std::move(title), std::move(handler)});
}

bool ActionRegistry::trigger(const std::string& id) const {
  const auto found = index_.find(id);
  if (found == index_.end()) {
    return false;
  }
  // Copied so a handler may safely outlive a registry change made while it runs.
  const auto handler = actions_[found->second].handler;
  if (handler) {
    handler();
  }
  return true;
}

}  // namespace KivoApp
