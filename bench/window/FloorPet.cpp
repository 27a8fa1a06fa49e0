// The floor of the awake pet's own schedule: a plain Xlib client that does on screen what the
// awake pet does and nothing more. A transparent (32-bit, override-redirect) window of the cat's
// frame size at X, Y gets a changed picture of that size kFramesPerSecond times a second, one
// XPutImage each, and the program wakes kTicksPerSecond times a second for an engine tick that
// sends nothing. With --ticks-ride-frames the ticks run at the frame wake-ups instead, so it
// wakes only for the frames. It runs until it is ended by a signal.
//
//   FloorPet WIDTH HEIGHT X Y [--ticks-ride-frames]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// The idle clip's frame rate and the engine's tick rate of the awake pet.
constexpr double kFramesPerSecond = 4.2;
constexpr double kTicksPerSecond = 5;
// The two pictures that take turns: a grey cat-sized block on transparent pixels, one row lower
// in the second (premultiplied ARGB).
constexpr std::uint32_t kBody = 0xff808080;
constexpr int kPictures = 2;

Clock::duration periodOf(double perSecond) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / perSecond));
}

// `width` x `height` pixels of picture `index`.
std::vector<std::uint32_t> picture(int width, int height, int index) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
  for (int y = height / 4 + index; y < height * 3 / 4 + index; ++y) {
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width + width / 4, width / 2,
                kBody);
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: FloorPet WIDTH HEIGHT X Y [--ticks-ride-frames]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const bool ticksRideFrames = argc > 5 && std::string(argv[5]) == "--ticks-ride-frames";
  Display* display = XOpenDisplay(nullptr);
  XVisualInfo visual{};
  if (!display || !XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &visual)) {
    std::fprintf(stderr, "FloorPet: no X display with a 32-bit visual\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.colormap = XCreateColormap(display, root, visual.visual, AllocNone);
  const Window window = XCreateWindow(display, root, std::atoi(argv[3]), std::atoi(argv[4]), width,
                                      height, 0, visual.depth, InputOutput, visual.visual,
                                      CWOverrideRedirect | CWColormap | CWBorderPixel, &attributes);
  XMapWindow(display, window);
  const GC gc = XCreateGC(display, window, 0, nullptr);
  std::vector<std::vector<std::uint32_t>> pixels;
  std::vector<XImage*> images;
  for (int index = 0; index < kPictures; ++index) {
    pixels.push_back(picture(width, height, index));
    images.push_back(XCreateImage(display, visual.visual, visual.depth, ZPixmap, 0,
                                  reinterpret_cast<char*>(pixels.back().data()), width, height, 32,
                                  0));
  }
  XFlush(display);

  const Clock::duration framePeriod = periodOf(kFramesPerSecond);
  const Clock::duration tickPeriod = periodOf(kTicksPerSecond);
  Clock::time_point nextFrame = Clock::now() + framePeriod;
  Clock::time_point nextTick = Clock::now() + tickPeriod;
  pollfd connection{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
  for (int frame = 0;;) {
    const Clock::time_point wake = ticksRideFrames ? nextFrame : std::min(nextFrame, nextTick);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
    ::poll(&connection, 1, static_cast<int>(std::max<long>(0, wait.count())));
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    const Clock::time_point now = Clock::now();
    if (now >= nextFrame) {
      frame = (frame + 1) % kPictures;
      XPutImage(display, window, gc, images[frame], 0, 0, 0, 0, width, height);
      XFlush(display);
      nextFrame += framePeriod;
    }
    // An engine tick sends nothing: its cost is the wake-up.
    if (!ticksRideFrames && now >= nextTick) {
      nextTick += tickPeriod;
    }
  }
}
