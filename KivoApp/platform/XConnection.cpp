#include "KivoApp/platform/XConnection.h"

#include <mutex>

#include <poll.h>

// Xlib's macros stay below every other include.
#include <X11/Xlib.h>

namespace KivoApp {

namespace {

// Xlib's handlers are process-wide. A failed request already reports its failure to its caller
// (a property read gives no data), so the error event itself needs nothing more.
int ignoreError(Display* /*display*/, XErrorEvent* /*event*/) {
  return 0;
}

// Quiet: the per-connection exit handler records the loss, and Xlib then returns to the caller.
int ignoreLostConnection(Display* /*display*/) {
  return 0;
}

void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(ignoreError);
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
  XSetIOErrorExitHandler(display_, onLost, this);
}

XConnection::~XConnection() {
  XCloseDisplay(display_);
}

void XConnection::takeEvents(const std::function<void(const _XEvent&)>& handle) {
  if (!lost_ && (unannouncedEventsWaiting() || socketReadable())) {
    drain(handle);
  }
}

void XConnection::takeUnannouncedEvents(const std::function<void(const _XEvent&)>& handle) {
  if (!lost_ && unannouncedEventsWaiting()) {
    drain(handle);
  }
}

bool XConnection::unannouncedEventsWaiting() const {
  return LastKnownRequestProcessed(display_) != lastReadAtTake_ ||
         XEventsQueued(display_, QueuedAlready) > 0;
}

void XConnection::drain(const std::function<void(const _XEvent&)>& handle) {
  while (!lost_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    handle(event);
  }
  lastReadAtTake_ = LastKnownRequestProcessed(display_);
}

bool XConnection::socketReadable() const {
  pollfd socket{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
  // An error or a hang-up counts too: reading is what tells Xlib that the server is gone.
  return ::poll(&socket, 1, 0) != 0;
}

void XConnection::onLost(_XDisplay* /*display*/, void* self) {
  static_cast<XConnection*>(self)->lost_ = true;
}

}  // namespace KivoApp
