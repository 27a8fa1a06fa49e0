// Seconds since the user's last input on the X display, on a display connection of its own:
// from the SYNC extension's IDLETIME counter, asked once and then counted on the monotonic
// clock; an alarm on the counter reports input with the counter's value, counted on from there
// until the counter is asked again a second later. Without that counter, from the XScreenSaver
// extension at every call. Without a display or either extension, and once the
// X server has gone away (reported once in the log), it answers one million.
//
//   InputActivity input(log);
//   double away = input.idleSeconds();
#pragma once

#include <functional>
#include <memory>

#include "KivoApp/behavior/IdleTimeSource.h"
#include "KivoApp/model/Log.h"

namespace KivoApp {

// Main thread only.
class InputActivity final : public IdleTimeSource {
 public:
  // Watches a descriptor on the main thread: calls `onReadable` whenever it can be read, until
  // the returned handle is released (which may happen inside `onReadable`).
  using ReadableWatch =
      std::function<std::shared_ptr<void>(int descriptor, std::function<void()> onReadable)>;

  // Reports a lost connection to the shared log.
  InputActivity();
  explicit InputActivity(Log& log);
  ~InputActivity() override;
  InputActivity(const InputActivity&) = delete;
  InputActivity& operator=(const InputActivity&) = delete;

  // The process-wide instance, built on first use.
  static InputActivity& shared();

  // Waits for the server at the first call and, once input has come, at the first call a
  // second after the report of it; a busy user costs a round trip a second. An answer counted
  // from a report is short by the time the report waited to be read (up to the time between
  // two calls). The display ($DISPLAY) is opened at the first call and kept; when that
  // first attempt finds no display or no extension, or the server has gone away, every call
  // answers kUnknownIdleSeconds.
  double idleSeconds() override;

  // With the idle counter and a watch (watchConnectionWith), `onInput` runs once when the
  // counter's alarm reports input: from the watch, from an idleSeconds() that reads the report
  // first, or before returning when the report has been read already. The alarm is the one the
  // last idleSeconds() armed (armed here when a report of input left none), so input since then
  // counts. A lost connection calls it too.
  bool notifyOnInput(std::function<void()> onInput) override;

  // The display connection is watched with `watch` while a notifyOnInput() callback waits, so
  // that it can tell; otherwise, and without a watch, only asking finds input. Call before the
  // first idleSeconds().
  void watchConnectionWith(ReadableWatch watch);

  // `reported` when it is finite and not negative, else kUnknownIdleSeconds.
  static double validated(double reported);

 private:
  struct Connection;
  // Opens the connection on the first call; false without one.
  bool connected();
  // The watch found the socket readable: takes what arrived.
  void readConnection();
  // The alarm reported input: the waiting callback runs.
  void inputCame();
  // The lost connection is dropped, with its watch; the log says so once.
  void dropLostConnection();

  Log& log_;
  std::unique_ptr<Connection> connection_;
  bool attempted_ = false;
  ReadableWatch watch_;
  std::function<void()> onInput_;
};

}  // namespace KivoApp
