// Listeners added with a Subscription and called in the order they were added: the controller's
// change listeners and the desktop's pointer-reading watchers.
//
//   ListenerList<const PetSnapshot&> listeners;
//   Subscription kept = listeners.add([](const PetSnapshot& s) { ... });
//   listeners.notify(snapshot);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "KivoApp/behavior/Subscription.h"

namespace KivoApp {

// One thread only. A subscription may outlive its list; ending it then does nothing.
template <class... Args>
class ListenerList {
 public:
  using Listener = std::function<void(Args...)>;

  // Calls `listener` from the next notify() on, until the subscription ends.
  [[nodiscard]] Subscription add(Listener listener) {
    const uint64_t id = state_->nextId++;
    state_->entries.emplace_back(id, std::move(listener));
    return Subscription([weak = std::weak_ptr<State>(state_), id] {
      if (auto state = weak.lock()) {
        state->remove(id);
      }
    });
  }

  // Calls every listener in the order added. One added meanwhile is called from the next
  // notify(); one removed meanwhile is not called again, also in this one.
  void notify(Args... args) {
    const std::shared_ptr<State> state = state_;  // a listener may destroy the list
    ++state->depth;
    const std::size_t count = state->entries.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (state->entries[i].first != 0) {
        state->entries[i].second(args...);
      }
    }
    if (--state->depth == 0) {
      std::erase_if(state->entries, [](const auto& entry) { return entry.first == 0; });
    }
  }

 private:
  struct State {
    std::vector<std::pair<uint64_t, Listener>> entries;  // id 0: removed while notifying
    uint64_t nextId = 1;
    int depth = 0;

    void remove(uint64_t id) {
      const auto entry = std::find_if(entries.begin(), entries.end(),
                                      [id](const auto& each) { return each.first == id; });
      if (entry == entries.end()) {
        return;
      } else if (depth > 0) {
        entry->first = 0;  // it may be running: erased once the notify is done
      } else {
        entries.erase(entry);
      }
    }
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace KivoApp
