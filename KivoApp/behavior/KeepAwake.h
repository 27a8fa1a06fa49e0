// Keep-awake: while on, one power inhibitor keeps the machine from idle sleep. The controller
// switches it, the control bar shows `active()`. The application builds the one instance over
// logind; tests build their own over a fake inhibitor.
//
//   KeepAwake keepAwake(Log::shared(), std::make_unique<LogindInhibitor>());
//   keepAwake.setActive(true, KeepAwake::kReason);
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "KivoApp/behavior/PowerInhibitor.h"
#include "KivoApp/model/Log.h"

namespace KivoApp {

// Main thread only; takes no lock. active() is true exactly while an inhibitor taken by this
// object is held, and assertionID() is 0 whenever active() is false.
class KeepAwake {
 public:
  // The name under which every caller lists the inhibitor.
  static constexpr std::string_view kReason = "Kivo keep awake (prevent idle sleep)";

  KeepAwake(Log& log, std::unique_ptr<PowerInhibitor> inhibitor);
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  // On: takes the inhibitor unless one is held (then nothing happens, no line); a refusal logs
  // an error line and leaves the state released. Off: releases a held inhibitor and logs the
  // release code, or does nothing at all when none is held.
  void setActive(bool on, std::string_view reason);

  bool active() const { return active_; }
  uint32_t assertionID() const { return assertionID_; }

 private:
  void enable(std::string_view reason);
  void disable();

  Log& log_;
  std::unique_ptr<PowerInhibitor> inhibitor_;
  uint32_t assertionID_ = 0;
  bool active_ = false;
};

}  // namespace KivoApp
