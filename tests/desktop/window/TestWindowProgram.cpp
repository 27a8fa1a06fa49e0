// kivo-test-window: maps one client window with the properties given on the command line,
// writes its id as a decimal line to descriptor 3 once it is mapped (and, with --activate, once
// the window manager made it active) and stays until it is killed. A window manager may drop an
// activation request that arrives while it is still taking the window on, so the request is
// repeated until the window is active. With --fullscreen it asks to be mapped full screen, and
// SIGUSR1 asks the window manager to take it out of full screen.
//
//   kivo-test-window --size=800x600 --gtk-application-id=code --pid=4242 --activate 3>&1
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

namespace {

struct Arguments {
  unsigned width = 400;
  unsigned height = 300;
  std::string gtkApplicationId;
  std::string kdeDesktopFile;
  std::string wmClass;
  std::optional<long> pid;
  bool activate = false;
  bool fullScreen = false;
};

std::optional<Arguments> parse(int argc, char** argv) {
  Arguments arguments;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument(argv[index]);
    const auto value = [&](std::string_view flag) -> std::optional<std::string> {
      if (argument.starts_with(flag)) {
        return std::string(argument.substr(flag.size()));
      }
      return std::nullopt;
    };
    if (auto size = value("--size=")) {
      if (std::sscanf(size->c_str(), "%ux%u", &arguments.width, &arguments.height) != 2) {
        return std::nullopt;
      }
    } else if (auto id = value("--gtk-application-id=")) {
      arguments.gtkApplicationId = *id;
    } else if (auto file = value("--kde-desktop-file=")) {
      arguments.kdeDesktopFile = *file;
    } else if (auto windowClass = value("--class=")) {
      arguments.wmClass = *windowClass;
    } else if (auto pid = value("--pid=")) {
      arguments.pid = std::stol(*pid);
    } else if (argument == "--activate") {
      arguments.activate = true;
    } else if (argument == "--fullscreen") {
      arguments.fullScreen = true;
    } else {
      return std::nullopt;
    }
  }
  return arguments;
}

void setText(Display* display, Window window, const char* name, const std::string& text) {
  XChangeProperty(display, window, XInternAtom(display, name, False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

Window activeWindow(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      format == 32 && count == 1) {
    active = reinterpret_cast<Window*>(data)[0];
  }
  if (data != nullptr) {
    XFree(data);
  }
  return active;
}

constexpr int kActivationRetryMilliseconds = 200;

// Asks the window manager by a client message about `window` of `type` with `data`.
void sendToWindowManager(Display* display, Window window, const char* type,
                         std::initializer_list<long> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  std::copy(data.begin(), data.end(), event.xclient.data.l);
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

// A pager's request (source 2), which window managers honour without focus-stealing checks.
constexpr long kPagerSource = 2;
constexpr long kNetWmStateRemove = 0;

void requestActivation(Display* display, Window window) {
  sendToWindowManager(display, window, "_NET_ACTIVE_WINDOW", {kPagerSource, CurrentTime});
}

// Asks the window manager to take a mapped window out of full screen.
void leaveFullScreen(Display* display, Window window) {
  const auto fullScreen =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  sendToWindowManager(display, window, "_NET_WM_STATE",
                      {kNetWmStateRemove, fullScreen, 0, kPagerSource});
}

volatile std::sig_atomic_t leaveFullScreenAsked = 0;

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = parse(argc, argv);
  if (!arguments) {
    std::fprintf(stderr, "kivo-test-window: bad arguments\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kivo-test-window: no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const Window window =
      XCreateSimpleWindow(display, root, 0, 0, arguments->width, arguments->height, 0, 0,
                          WhitePixel(display, DefaultScreen(display)));
  XSelectInput(display, window, StructureNotifyMask);
  XSelectInput(display, root, PropertyChangeMask);
  if (!arguments->gtkApplicationId.empty()) {
    setText(display, window, "_GTK_APPLICATION_ID", arguments->gtkApplicationId);
  }
  if (!arguments->kdeDesktopFile.empty()) {
    setText(display, window, "_KDE_NET_WM_DESKTOP_FILE", arguments->kdeDesktopFile);
  }
  if (!arguments->wmClass.empty()) {
    XClassHint hint{.res_name = const_cast<char*>("kivo-test"),
                    .res_class = const_cast<char*>(arguments->wmClass.c_str())};
    XSetClassHint(display, window, &hint);
  }
  if (arguments->pid) {
    const long pid = *arguments->pid;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  if (arguments->fullScreen) {
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&fullScreen), 1);
  }
  std::signal(SIGUSR1, [](int) { leaveFullScreenAsked = 1; });
  XStoreName(display, window, "kivo-test-window");
  XMapWindow(display, window);

  bool mapped = false;
  bool reported = false;
  auto nextRequest = std::chrono::steady_clock::time_point{};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.window == window) {
        mapped = true;
      }
    }
    const bool ready = mapped && (!arguments->activate || activeWindow(display) == window);
    if (ready && !reported) {
      reported = true;
      const std::string line = std::to_string(window) + "\n";
      if (::write(3, line.data(), line.size()) < 0) {
        return 1;
      }
    }
    if (mapped && leaveFullScreenAsked != 0) {
      leaveFullScreenAsked = 0;
      leaveFullScreen(display, window);
    }
    const auto now = std::chrono::steady_clock::now();
    if (mapped && arguments->activate && !reported && now >= nextRequest) {
      requestActivation(display, window);
      nextRequest = now + std::chrono::milliseconds(kActivationRetryMilliseconds);
    }
    // Events and signals wake the loop at once; an unanswered activation request is repeated
    // after this.
    pollfd connection{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    ::poll(&connection, 1, kActivationRetryMilliseconds);
  }
}
