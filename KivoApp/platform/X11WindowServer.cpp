/*
 * Turns the view's window requests into Xlib calls on one display connection and translates that
 * connection's events into the few kinds the view knows. The constructor interns the atoms and
 * reads the compositor's presence once; after that the cached answer changes only while events are
 * being taken, so compositorPresent() is as current as the last event pass. Requests may wait in
 * Xlib's output buffer until flush() or until a call that needs a reply sends them.
 */
#include "KivoApp/platform/X11WindowServer.h"

#include <array>
#include <cstddef>
#include <string>

#include "KivoApp/platform/X11PictureServer.h"

// Xlib's macros stay below every other include.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

namespace KivoApp {
namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;
constexpr long kNetWmStateAdd = 1;
constexpr unsigned int kAnyButtonMask =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// The message goes to the root window under the two substructure masks because the window manager
// listens there; sent to the window itself, it would reach the window's own client.
void sendClientMessage(Display* display, Window root, Window window, Atom type,
                       std::array<long, 5> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  // With format 32 Xlib takes the data as longs and sends the low 32 bits of each, so 0xFFFFFFFF
  // held in a 64-bit long arrives intact.
  event.xclient.format = 32;
  for (std::size_t i = 0; i < data.size(); ++i) {
    event.xclient.data.l[i] = data[i];
  }
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

// Losing the display is fatal to opening, but losing the pointer's connections is not: the server
// is then returned with a null pointer(), which callers must allow for.
std::unique_ptr<X11WindowServer> X11WindowServer::open() {
  std::unique_ptr<XConnection> connection = XConnection::open();
  if (!connection) {
    return nullptr;
  }
  auto server = std::make_unique<X11WindowServer>(std::move(connection));
  server->pointer_ = X11Pointer::open();
  return server;
}

X11WindowServer::X11WindowServer(std::unique_ptr<XConnection> connection)
    : connection_(std::move(connection)) {
  Display* display = connection_->display();
  const int screen = DefaultScreen(display);
  root_ = RootWindow(display, screen);
  // Each screen has its own compositor selection: screen 0 gives _NET_WM_CM_S0.
  const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
  compositorSelection_ = XInternAtom(display, selection.c_str(), False);
  netWmDesktop_ = XInternAtom(display, "_NET_WM_DESKTOP", False);
  netWmState_ = XInternAtom(display, "_NET_WM_STATE", False);
  skipTaskbar_ = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
  skipPager_ = XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False);
  int fixesErrorBase = 0;
  // Without XFixes the event base stays 0, a type that no delivered event has, so the presence
  // read below is then kept for good.
  if (XFixesQueryExtension(display, &fixesEventBase_, &fixesErrorBase)) {
    XFixesSelectSelectionInput(display, root_, compositorSelection_,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  // Read after the selection events are asked for: a compositor that starts or stops in between is
  // still announced, and eventOf() drops the notice if this read already saw the change.
  compositor_ = XGetSelectionOwner(display, compositorSelection_) != 0;
  XFlush(display);
}

X11WindowServer::~X11WindowServer() = default;

int X11WindowServer::socket() const {
  return ConnectionNumber(connection_->display());
}

bool X11WindowServer::lost() const {
  return connection_->lost();
}

void X11WindowServer::takeEvents(const std::function<void(const Event&)>& handle) {
  connection_->takeEvents(eventsFor(handle));
}

void X11WindowServer::takeUnannouncedEvents(const std::function<void(const Event&)>& handle) {
  connection_->takeUnannouncedEvents(eventsFor(handle));
}

// The returned function refers to `handle` without copying it, so it must not outlive the call
// that received the handler.
std::function<void(const XEvent&)> X11WindowServer::eventsFor(
    const std::function<void(const Event&)>& handle) {
  return [this, &handle](const XEvent& event) {
    if (const std::optional<Event> told = eventOf(event)) {
      handle(*told);
    }
  };
}

std::optional<WindowServer::Event> X11WindowServer::eventOf(const XEvent& event) {
  if (event.type == fixesEventBase_ + XFixesSelectionNotify) {
    // The server is asked for the present owner instead of trusting the event, which may be old.
    // If one compositor replaces another and both notices are queued, the first query already
    // finds the new owner and nothing is reported.
    const bool present = XGetSelectionOwner(connection_->display(), compositorSelection_) != 0;
    if (present == compositor_) {
      return std::nullopt;
    }
    compositor_ = present;
    return Event{.kind = Event::Kind::compositorChanged};
  }
  switch (event.type) {
    case MapNotify:
      return Event{.kind = Event::Kind::mapped, .window = event.xmap.window};
    case ReparentNotify:
      return Event{.kind = Event::Kind::reparented, .window = event.xreparent.window};
    case ConfigureNotify:
      return Event{.kind = Event::Kind::configured, .window = event.xconfigure.window};
    default:
      return std::nullopt;
  }
}

void X11WindowServer::watchWindow(unsigned long window) {
  // Event masks belong to a client and a window together, so this selection leaves alone what Qt
  // selected on its own connection.
  XSelectInput(connection_->display(), window, StructureNotifyMask);
}

void X11WindowServer::setInputShape(unsigned long window, bool takesInput) {
  // A mask of 0 removes the input shape and gives the window its default region back. An empty
  // rectangle list does the opposite: it sets a region with no area, and clicks go to whatever
  // lies beneath.
  if (takesInput) {
    XShapeCombineMask(connection_->display(), window, ShapeInput, 0, 0, 0, ShapeSet);
  } else {
    XShapeCombineRectangles(connection_->display(), window, ShapeInput, 0, 0, nullptr, 0, ShapeSet,
                            Unsorted);
  }
}

void X11WindowServer::setBoundingShape(unsigned long window,
                                       const std::optional<std::vector<Rectangle>>& rectangles) {
  // No value means unshaped, while an empty vector goes on to set an empty region that hides the
  // whole window.
  if (!rectangles) {
    XShapeCombineMask(connection_->display(), window, ShapeBounding, 0, 0, 0, ShapeSet);
    return;
  }
  std::vector<XRectangle> rects;
  rects.reserve(rectangles->size());
  for (const Rectangle& r : *rectangles) {
    // X rectangles have 16-bit fields, so positions must lie within -32768..32767 and sizes within
    // 0..65535.
    rects.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                     static_cast<unsigned short>(r.width), static_cast<unsigned short>(r.height)});
  }
  // YXBanded promises the server rectangles sorted by y, then x, with those sharing a band equal
  // in y and height. Nothing here sorts them, so the caller must keep that order.
  XShapeCombineRectangles(connection_->display(), window, ShapeBounding, 0, 0, rects.data(),
                          static_cast<int>(rects.size()), ShapeSet, YXBanded);
}

void X11WindowServer::pinToAllDesktops(unsigned long window, bool mapped) {
  Display* display = connection_->display();
  const unsigned long desktop = kAllDesktops;
  XChangeProperty(display, window, netWmDesktop_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&desktop), 1);
  // The window manager reads these properties when the window is mapped, so no message is needed
  // yet. Appending keeps states that are already set.
  if (!mapped) {
    const Atom states[] = {skipTaskbar_, skipPager_};
    XChangeProperty(display, window, netWmState_, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(states), 2);
    return;
  }
  // A managed window changes desktop and state through the window manager.
  sendClientMessage(display, root_, window, netWmDesktop_,
                    {static_cast<long>(kAllDesktops), 1, 0, 0, 0});
  // One message can carry two states, so both are added together; the 1 after them marks the
  // request as coming from an ordinary application.
  sendClientMessage(
      display, root_, window, netWmState_,
      {kNetWmStateAdd, static_cast<long>(skipTaskbar_), static_cast<long>(skipPager_), 1, 0});
}

void X11WindowServer::flush() {
  XFlush(connection_->display());
}

bool X11WindowServer::compositorPresent() const {
  return compositor_;
}

std::unique_ptr<PictureServer> X11WindowServer::picturesOn(void* xcbConnection) {
  // The cast checks nothing, so the pointer must really be an xcb connection. Pictures travel on
  // it, and this class's flush() does not send them.
  return X11PictureServer::on(static_cast<xcb_connection_t*>(xcbConnection));
}

bool X11WindowServer::anyButtonDown() {
  Window rootReturn = 0;
  Window childReturn = 0;
  int rootX = 0;
  int rootY = 0;
  int winX = 0;
  int winY = 0;
  unsigned int mask = 0;
  XQueryPointer(connection_->display(), root_, &rootReturn, &childReturn, &rootX, &rootY, &winX,
                &winY, &mask);
  // The mask also holds modifier keys: Shift with the left button gives 1 + 256 = 257 and counts,
  // Shift alone gives 1 and does not. A failed query leaves 0, read as no button.
  return (mask & kAnyButtonMask) != 0;
}

}  // namespace KivoApp
