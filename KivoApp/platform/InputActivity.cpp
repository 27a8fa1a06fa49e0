#include "KivoApp/platform/InputActivity.h"

#include <cmath>

#include "KivoApp/platform/XConnection.h"

// Xlib's macros (None, Bool, Status...) stay inside this file.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace KivoApp {

namespace {
constexpr double kMillisecondsPerSecond = 1000.0;
}

struct InputActivity::Connection {
  std::unique_ptr<XConnection> x;
  XScreenSaverInfo* info = nullptr;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (info != nullptr) {
      XFree(info);
    }
  }

  // A connection whose display offers the extension, or null.
  static std::unique_ptr<Connection> open() {
    auto connection = std::make_unique<Connection>();
    connection->x = XConnection::open();
    if (!connection->x) {
      return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(connection->x->display(), &eventBase, &errorBase)) {
      return nullptr;
    }
    connection->info = XScreenSaverAllocInfo();
    if (connection->info == nullptr) {
      return nullptr;
    }
    return connection;
  }
};

InputActivity::InputActivity() : InputActivity(Log::shared()) {}
InputActivity::InputActivity(Log& log) : log_(log) {}
InputActivity::~InputActivity() = default;

InputActivity& InputActivity::shared() {
  static InputActivity instance;
  return instance;
}

double InputActivity::idleSeconds() {
  if (!attempted_) {
    attempted_ = true;
    connection_ = Connection::open();
  }
  if (!connection_) {
    return kUnknownIdleSeconds;
  }
  Display* display = connection_->x->display();
  const bool answered =
      !connection_->x->lost() &&
      XScreenSaverQueryInfo(display, DefaultRootWindow(display), connection_->info) != 0;
  if (connection_->x->lost()) {
    log_.info("X display connection lost: idle time reads as a user away");
    connection_.reset();
    return kUnknownIdleSeconds;
  }
  if (!answered) {
    return kUnknownIdleSeconds;
  }
  return validated(static_cast<double>(connection_->info->idle) / kMillisecondsPerSecond);
}

double InputActivity::validated(double reported) {
  return std::isfinite(reported) && reported >= 0 ? reported : kUnknownIdleSeconds;
}

}  // namespace KivoApp
