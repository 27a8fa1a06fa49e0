// Keep-awake: while on, one power inhibitor keeps the machine from idle sleep. The controller
// switches it, the control bar shows `active()`. Taking and releasing the inhibitor can block
// (logind answers within seconds), so those calls run in order on a worker loop and their
// answers come back to the main loop: `active()` changes when the answer arrives. The
// application builds the one instance over logind; tests build their own over a fake.
//
//   ThreadedLoop worker;
//   KeepAwake keepAwake(Log::shared(), mainLoop, worker, std::make_unique<LogindInhibitor>());
//   keepAwake.setActive(true, KeepAwake::kReason);  // active() once logind has answered
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/PowerInhibitor.h"
#include "KivoApp/model/Log.h"

namespace KivoApp {

// Main thread only; takes no lock. active() is true exactly while an inhibitor taken by this
// object is held, as last answered, and assertionID() is 0 whenever active() is false.
class KeepAwake {
 public:
  // The name under which every caller lists the inhibitor.
  static constexpr std::string_view kReason = "Kivo keep awake (prevent idle sleep)";

  // `loop` is the main loop; the inhibitor is called only on `worker`, which runs posted tasks
  // in order (a ThreadedLoop, or the main loop itself for an inhibitor that never blocks).
  // `worker` must stop running tasks before `loop` goes away.
  KeepAwake(Log& log, MainLoop& loop, MainLoop& worker, std::unique_ptr<PowerInhibitor> inhibitor);
  // Answers still on their way are dropped; requests already queued still reach the inhibitor.
  ~KeepAwake();
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  // Queues one switch; switches apply in the order they were made, so the last one wins. On:
  // takes the inhibitor unless one is held (then nothing happens, no line); a refusal logs an
  // error line and leaves the state released. Off: releases a held inhibitor and logs the
  // release code, or does nothing at all when none is held. Lines are logged on the main loop
  // when the answer arrives.
  void setActive(bool on, std::string_view reason);

  bool active() const { return answered_->active; }
  uint32_t assertionID() const { return answered_->assertionID; }

 private:
  // The inhibitor and what it holds; used on the worker only.
  struct Inhibition;
  // What the main loop has been told; the answers posted to it hold this weakly.
  struct Answered {
    Log& log;
    bool active = false;
    uint32_t assertionID = 0;
  };

  static void enable(Inhibition& inhibition, const std::string& reason, MainLoop& loop,
                     const std::weak_ptr<Answered>& answered);
  static void disable(Inhibition& inhibition, MainLoop& loop,
                      const std::weak_ptr<Answered>& answered);

  MainLoop& loop_;
  MainLoop& worker_;
  std::shared_ptr<Inhibition> inhibition_;
  std::shared_ptr<Answered> answered_;
};

}  // namespace KivoApp
