/*
 * Xvfb picks a free display number and prints it (-displayfd 1); that line becomes $DISPLAY before
 * XOpenDisplay(nullptr) reads it, and without a line other_ stays null.
 */
#include "tests/platform/PrivateXServer.h"

#include <string>

// Xlib last: its macros break other headers.
#include <X11/Xlib.h>

namespace KivoTest {

PrivateXServer::PrivateXServer()
    : xvfb_({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"}) {
  if (xvfb_.firstLine()) {
    display_.emplace("DISPLAY", ":" + *xvfb_.firstLine());
    other_ = XOpenDisplay(nullptr);
  }
}

PrivateXServer::~PrivateXServer() {
  if (other_ != nullptr) {
    XCloseDisplay(other_);
  }
}

}  // namespace KivoTest
