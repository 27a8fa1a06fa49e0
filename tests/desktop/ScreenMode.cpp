#include "tests/desktop/ScreenMode.h"

#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace KivoTest {
namespace {

// Any refresh does for Xvfb; the millimetres keep the server's 96 dots per inch.
constexpr unsigned long kRefreshHz = 60;
constexpr double kMillimetresPerPixel = 25.4 / 96;

// Puts `mode` on the first output through the first CRTC and gives the screen its size; `grows`
// when the screen becomes larger than it is.
bool setMode(Display* display, RRMode mode, int width, int height, bool grows) {
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResources(display, root);
  if (resources == nullptr) {
    return false;
  }
  bool set = false;
  if (resources->noutput > 0 && resources->ncrtc > 0) {
    RROutput output = resources->outputs[0];
    const auto resizeScreen = [&] {
      XRRSetScreenSize(display, root, width, height, static_cast<int>(width * kMillimetresPerPixel),
                       static_cast<int>(height * kMillimetresPerPixel));
    };
    // The CRTC must fit the screen at every step: a screen grows before, shrinks after it.
    XGrabServer(display);
    if (grows) {
      resizeScreen();
    }
    set = XRRSetCrtcConfig(display, resources, resources->crtcs[0], CurrentTime, 0, 0, mode,
                           RR_Rotate_0, &output, 1) == RRSetConfigSuccess;
    if (set && !grows) {
      resizeScreen();
    }
    XUngrabServer(display);
    XSync(display, False);
  }
  XRRFreeScreenResources(resources);
  return set;
}

}  // namespace

struct ScreenMode::Connection {
  Display* display = nullptr;
  RRMode first = 0;  // the mode the screen had
  int firstWidth = 0;
  int firstHeight = 0;
  ~Connection() {
    if (display != nullptr) {
      XCloseDisplay(display);
    }
  }
};

ScreenMode::ScreenMode(int width, int height) : x_(std::make_unique<Connection>()) {
  x_->display = XOpenDisplay(nullptr);
  if (x_->display == nullptr) {
    return;
  }
  Display* display = x_->display;
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResources(display, root);
  if (resources == nullptr) {
    return;
  }
  if (resources->noutput > 0 && resources->ncrtc > 0) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[0]);
    if (crtc != nullptr) {
      x_->first = crtc->mode;
      x_->firstWidth = static_cast<int>(crtc->width);
      x_->firstHeight = static_cast<int>(crtc->height);
      XRRFreeCrtcInfo(crtc);
    }
    std::string name = std::to_string(width) + "x" + std::to_string(height) + "_kivo_test";
    XRRModeInfo info;
    std::memset(&info, 0, sizeof info);
    info.width = static_cast<unsigned>(width);
    info.height = static_cast<unsigned>(height);
    info.hTotal = info.width;
    info.vTotal = info.height;
    info.dotClock = kRefreshHz * info.hTotal * info.vTotal;
    info.name = name.data();
    info.nameLength = static_cast<unsigned>(name.size());
    const RRMode mode = XRRCreateMode(display, root, &info);
    XRRAddOutputMode(display, resources->outputs[0], mode);
    const bool grows = width > x_->firstWidth || height > x_->firstHeight;
    applied_ = x_->first != 0 && setMode(display, mode, width, height, grows);
  }
  XRRFreeScreenResources(resources);
}

ScreenMode::~ScreenMode() {
  if (applied_) {
    setMode(x_->display, x_->first, x_->firstWidth, x_->firstHeight, true);
  }
}

}  // namespace KivoTest
