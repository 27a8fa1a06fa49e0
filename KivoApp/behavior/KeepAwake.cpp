#include "KivoApp/behavior/KeepAwake.h"

#include <string>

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

KeepAwake::KeepAwake(Log& log, std::unique_ptr<PowerInhibitor> inhibitor)
    : log_(log), inhibitor_(std::move(inhibitor)) {}

void KeepAwake::setActive(bool on, std::string_view reason) {
  if (on) {
    enable(reason);
  } else {
    disable();
  }
}

void KeepAwake::enable(std::string_view reason) {
  if (active_) {
    return;
  }
  const PowerInhibitor::Assertion taken = inhibitor_->take(std::string(reason));
  if (taken.code != 0) {
    log_.error(assertionFailedLine(taken.code));
    return;
  }
  assertionID_ = taken.assertionID;
  active_ = true;
  log_.info(enabledLine(assertionID_));
}

void KeepAwake::disable() {
  if (!active_) {
    return;
  }
  const int releaseCode = inhibitor_->release(assertionID_);
  active_ = false;
  assertionID_ = 0;
  log_.info(disabledLine(releaseCode));
}

}  // namespace KivoApp
