/*
 * Counts open calls and the start of the quiet time under one mutex, so a reader sees both in
 * step.
 */
#include "KivoApp/control/server/OpenCalls.h"

namespace KivoApp {

OpenCalls::Entry::Entry(std::shared_ptr<OpenCalls> calls) : calls_(std::move(calls)) {
  std::lock_guard lock(calls_->mutex_);
  ++calls_->open_;
}

OpenCalls::Entry::~Entry() {
  std::lock_guard lock(calls_->mutex_);
  // With two entries open, the first to end leaves the quiet time alone.
  if (--calls_->open_ == 0) {
    calls_->quietSince_ = Clock::now();
  }
}

OpenCalls::OpenCalls() : quietSince_(Clock::now()) {}

std::optional<OpenCalls::Clock::time_point> OpenCalls::quietSince() const {
  std::lock_guard lock(mutex_);
  if (open_ > 0) {
    return std::nullopt;
  }
  return quietSince_;
}

void OpenCalls::touch() {
  std::lock_guard lock(mutex_);
  quietSince_ = Clock::now();
}

}  // namespace KivoApp
