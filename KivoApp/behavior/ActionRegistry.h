// The pet's catalogue of named user commands: an ordered list of {id, title, handler} with a
// lookup by id in which the last registration of an id wins. The control service and the tray
// menu list and run commands only through it.
//
//   registry.registerAction("groom", "Groom", [controller] { controller->playAnimation(...); });
//   registry.trigger("groom");  // true: the handler ran
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace KivoApp {

// Main thread only; takes no lock.
class ActionRegistry {
 public:
  struct Action {
    std::string id;
    std::string title;
    std::function<void()> handler;
  };

  // Appends the command and makes it the one `trigger(id)` runs. Never fails; ids and titles
  // are stored as given (empty ones too).
  void registerAction(std::string id, std::string title, std::function<void()> handler);

  // Every registration in order, duplicates included.
  std::vector<Action> all() const { return actions_; }

  // Runs the handler last registered under exactly `id` and returns true once it has returned;
  // false, running nothing, for an unknown id.
  bool trigger(const std::string& id) const;

 private:
  std::vector<Action> actions_;
  std::unordered_map<std::string, std::size_t> index_;  // id -> position in actions_
};

}  // namespace KivoApp
