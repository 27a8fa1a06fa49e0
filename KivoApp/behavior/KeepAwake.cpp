/*
 * Carries each switch to the worker loop, calls the inhibitor there and posts the outcome back to
 * the main loop. Two shared states keep the threads apart: the worker alone touches Inhibition,
 * and the main loop alone touches Answered. Since neither is used from both sides, no lock is
 * needed.
 */
#include "KivoApp/behavior/KeepAwake.h"

#include <optional>
#include <string>
#include <utility>

namespace KivoApp {

namespace {

std::string enabledLine(uint32_t assertionID) {
  return "keep awake enabled (assertion id=" + std::to_string(assertionID) + ")";
}
std::string assertionFailedLine(int code) {
  return "keep awake assertion failed (IOReturn=" + std::to_string(code) + ")";
}
std::string disabledLine(int releaseCode) {
  return "keep awake disabled (release IOReturn=" + std::to_string(releaseCode) + ")";
}

}  // namespace

// Queued tasks share ownership of this, so it outlives the KeepAwake until the last of them has
// run. An empty held means that nothing is taken.
struct KeepAwake::Inhibition {
  std::unique_ptr<PowerInhibitor> inhibitor;
  std::optional<uint32_t> held;
};

KeepAwake::KeepAwake(Log& log, MainLoop& loop, MainLoop& worker,
                     std::unique_ptr<PowerInhibitor> inhibitor)
    : loop_(loop),
      worker_(worker),
      inhibition_(std::make_shared<Inhibition>(Inhibition{std::move(inhibitor), std::nullopt})),
      answered_(std::make_shared<Answered>(Answered{.log = log})) {}

KeepAwake::~KeepAwake() = default;

void KeepAwake::setActive(bool on, std::string_view reason) {
  // Held weakly, so an answer that arrives after destruction finds nothing to lock and leaves the
  // log alone.
  std::weak_ptr<Answered> answered = answered_;
  if (on) {
    // The reason is copied, because the caller's view may be gone when the worker gets to it.
    worker_.post([inhibition = inhibition_, reason = std::string(reason), &loop = loop_,
                  answered = std::move(answered)] { enable(*inhibition, reason, loop, answered); });
  } else {
    worker_.post([inhibition = inhibition_, &loop = loop_, answered = std::move(answered)] {
      disable(*inhibition, loop, answered);
    });
  }
}

void KeepAwake::enable(Inhibition& inhibition, const std::string& reason, MainLoop& loop,
                       const std::weak_ptr<Answered>& answered) {
  // Decided by held and not by active(), which lags behind: on, off, on in quick succession still
  // takes, releases and takes again.
  if (inhibition.held) {
    return;
  }
  const PowerInhibitor::Assertion taken = inhibition.inhibitor->take(reason);
  if (taken.code != 0) {
    loop.post([answered, code = taken.code] {
      if (const auto state = answered.lock()) {
        state->log.error(assertionFailedLine(code));
      }
    });
    return;
  }
  inhibition.held = taken.assertionID;
  loop.post([answered, assertionID = taken.assertionID] {
    if (const auto state = answered.lock()) {
      state->assertionID = assertionID;
      state->active = true;
      state->log.info(enabledLine(assertionID));
    }
  });
}

void KeepAwake::disable(Inhibition& inhibition, MainLoop& loop,
                        const std::weak_ptr<Answered>& answered) {
  if (!inhibition.held) {
    return;
  }
  const int releaseCode = inhibition.inhibitor->release(*inhibition.held);
  // Cleared whatever the release code was, so the next switch on takes a new inhibitor.
  inhibition.held.reset();
  loop.post([answered, releaseCode] {
    if (const auto state = answered.lock()) {
      state->active = false;
      state->assertionID = 0;
      state->log.info(disabledLine(releaseCode));
    }
  });
}

}  // namespace KivoApp
