// Seconds since the user's last input on the X display, from the XScreenSaver extension, on a
// display connection of its own. Without a display or the extension, and once the X server has
// gone away (reported once in the log), it answers one million.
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

  // One query per call, no caching. The display ($DISPLAY) is opened at the first call and
  // kept; when that first attempt finds no display or no extension, or the server has gone
  // away, every call answers kUnknownIdleSeconds.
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
