/*
 * Tests the display by opening and closing a throwaway xcb connection, after ruling out an unset
 * or empty DISPLAY.
 */
#include "KivoApp/shell/DisplayProbe.h"

#include <cstdlib>

#include <xcb/xcb.h>

namespace KivoApp::DisplayProbe {

Status check() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    return Failure{
        "kivo: no X display (DISPLAY is not set); Kivo needs an X11 or XWayland session"};
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // Read before disconnecting, which frees the connection; xcb_connect() returns an object even on
  // failure, so both paths must release it.
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (failed) {
    return Failure{std::string("kivo: cannot open the X display \"") + display + "\""};
  }
  return Status::success();
}

}  // namespace KivoApp::DisplayProbe
