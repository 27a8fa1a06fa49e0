// Where the pet learns how long the user has been away from the keyboard and mouse. The
// controller and context awareness take this interface; InputActivity is the X11 one, tests
// give a fake.
//
//   double away = idleTime.idleSeconds();  // 1e6 when the source cannot tell
#pragma once

#include <functional>

namespace KivoApp {

class IdleTimeSource {
 public:
  virtual ~IdleTimeSource() = default;

  // Seconds since the last input event of any kind: finite and not negative; a source that
  // cannot tell answers kUnknownIdleSeconds, which reads as a user away for a long time.
  virtual double idleSeconds() = 0;

  // Calls `onInput` once, on the main thread, when input comes after the last idleSeconds(),
  // before returning when it has come already; a later call replaces the callback, an empty
  // one withdraws it. False when this source cannot tell: a caller that must notice input then
  // keeps asking idleSeconds().
  virtual bool notifyOnInput(std::function<void()> onInput) {
    (void)onInput;
    return false;
  }

  static constexpr double kUnknownIdleSeconds = 1e6;
};

}  // namespace KivoApp
