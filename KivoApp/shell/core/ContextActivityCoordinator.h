// Turns the detected context into the cat's system-activity sessions: samples the detector once
// a second, starts a session for a context that has held for the debounce time, follows each
// session's end with a few break actions and a cooldown, and stops a session in
// do-not-disturb mode. Created at start-up when the profile has a context section.
//
//   auto coordinator = ContextActivityCoordinator::create(controller, services, sources);
//   if (coordinator) coordinator->start();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PetController.h"
#include "KivoApp/behavior/RandomSource.h"
#include "KivoApp/model/ContextKinds.h"
#include "KivoApp/model/Log.h"
#include "KivoApp/shell/core/ContextDetector.h"

namespace KivoApp {

// Main thread only. Holds the controller weakly; its timer holds the coordinator weakly.
class ContextActivityCoordinator : public std::enable_shared_from_this<ContextActivityCoordinator> {
 public:
  // What the coordinator runs on; each must outlive it.
  struct Services {
    MainLoop& loop;
    RandomSource& random;
    Log& log;
  };

  static constexpr double kTickInterval = 1.0;
  // A sample may come this much late: a little over the pet's own tick of 0.2 s, so that it
  // shares that tick's wake-up instead of waking the process once more each second.
  static constexpr double kTickSlack = 0.25;
  // Quiet seconds added to the cooldown for each break action.
  static constexpr double kSecondsPerBreakAction = 3.0;

  // Constructor access for create() only.
  class Passkey {
    friend class ContextActivityCoordinator;
    Passkey() = default;
  };

  // A coordinator for `controller`'s context section; without one, logs that context awareness
  // is disabled and gives null. Nothing runs until start().
  static std::shared_ptr<ContextActivityCoordinator> create(
      const std::shared_ptr<PetController>& controller, Services services,
      ContextDetector::Sources sources);
  ContextActivityCoordinator(Passkey, const std::shared_ptr<PetController>& controller,
                             const ContextConfig& config, Services services,
                             ContextDetector::Sources sources);

  // Starts sampling once a second (replacing an earlier run), the first tick one interval
  // from now, and logs the settings.
  void start();
  // Stops sampling.
  void stop();

 private:
  void scheduleTick();
  void tick();
  // Handles the end of a session seen earlier: break actions and the cooldown.
  void handleSessionEnd(PetController& controller, MainLoop::Clock::time_point now);
  void commit(PetController& controller);

  std::weak_ptr<PetController> controller_;
  Services services_;
  ContextDetector detector_;
  const double debounce_;
  const double cooldown_;
  const int64_t breakCount_;
  Timer timer_;
  SystemActivity candidate_ = SystemActivity::idle;
  // Absent stands for the distant past.
  std::optional<MainLoop::Clock::time_point> candidateSince_;
  std::string lastReason_;
  MediaOverlay lastOverlay_ = MediaOverlay::none;
  bool inActivity_ = false;
  std::optional<MainLoop::Clock::time_point> cooldownUntil_;
  SystemActivity commitLoggedFor_ = SystemActivity::idle;
};

}  // namespace KivoApp
