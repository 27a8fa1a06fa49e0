#include "KivoApp/platform/XConnection.h"

#include <map>
#include <mutex>

// Xlib's macros stay below every other include.
#include <X11/Xlib.h>

namespace KivoApp {

namespace {

// The handlers are process-wide in Xlib; connections register here to get their errors.
std::mutex registryMutex;
std::map<Display*, unsigned long*>& errorCounters() {
  static std::map<Display*, unsigned long*> counters;
  return counters;
}

int recordError(Display* display, XErrorEvent* /*event*/) {
  const std::lock_guard lock(registryMutex);
  if (const auto found = errorCounters().find(display); found != errorCounters().end()) {
    ++*found->second;
  }
  return 0;
}

// Quiet: the per-connection exit handler records the loss, and Xlib then returns to the caller.
int ignoreLostConnection(Display* /*display*/) {
  return 0;
}

void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(recordError);
    XSetIOErrorHandler(ignoreLostConnection);
  });
}

}  // namespace

std::unique_ptr<XConnection> XConnection::open() {
  installHandlers();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return nullptr;
  }
  return std::make_unique<XConnection>(display);
}

XConnection::XConnection(_XDisplay* display) : display_(display) {
  {
    const std::lock_guard lock(registryMutex);
    errorCounters()[display_] = &errors_;
  }
  XSetIOErrorExitHandler(display_, onLost, this);
}

XConnection::~XConnection() {
  {
    const std::lock_guard lock(registryMutex);
    errorCounters().erase(display_);
  }
  XCloseDisplay(display_);
}

void XConnection::onLost(_XDisplay* /*display*/, void* self) {
  static_cast<XConnection*>(self)->lost_ = true;
}

}  // namespace KivoApp
