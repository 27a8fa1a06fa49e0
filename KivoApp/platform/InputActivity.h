// Seconds since the user's last input on the X display, on a display connection of its own:
// from the SYNC extension's IDLETIME counter, asked once and then counted on the monotonic
// clock until an alarm on the counter reports input, or, without that counter, from the
// XScreenSaver extension at every call. Without a display or either extension, and once the
// X server has gone away (reported once in the log), it answers one million.
//
//   double away = InputActivity::shared().idleSeconds();
#pragma once

#include <memory>

#include "KivoApp/behavior/IdleTimeSource.h"
#include "KivoApp/model/Log.h"

namespace KivoApp {

// Main thread only.
class InputActivity final : public IdleTimeSource {
 public:
  // Reports a lost connection to the shared log.
  InputActivity();
  explicit InputActivity(Log& log);
  ~InputActivity() override;
  InputActivity(const InputActivity&) = delete;
  InputActivity& operator=(const InputActivity&) = delete;

  // The process-wide instance, built on first use.
  static InputActivity& shared();

  // Never waits for the server while no input has come since the last question; after input
  // it asks again. The display ($DISPLAY) is opened at the first call and kept; when that
  // first attempt finds no display or no extension, or the server has gone away, every call
  // answers kUnknownIdleSeconds.
  double idleSeconds() override;

  // `reported` when it is finite and not negative, else kUnknownIdleSeconds.
  static double validated(double reported);

 private:
  struct Connection;
  Log& log_;
  std::unique_ptr<Connection> connection_;
  bool attempted_ = false;
};

}  // namespace KivoApp
