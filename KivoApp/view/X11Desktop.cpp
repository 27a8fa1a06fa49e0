#include "KivoApp/view/X11Desktop.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdlib>
#include <utility>

// Xlib last: its macros (None, Bool, FocusIn) break Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply
#include <xcb/xinput.h>

namespace KivoApp {
namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;
constexpr long kNetWmStateAdd = 1;
constexpr unsigned int kAnyButtonMask =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
// A pointer answer asked for longer ago than this (three frame ticks) is too old to use.
constexpr auto kOldestPointerAnswer = std::chrono::milliseconds(100);
// How often an open pointer wait asks where the pointer is: without XInput2 every frame tick;
// with it for a pointer moved without raw motion (warped by a program) only, which a person
// does not do: a second's delay there saves a round trip a second while the pointer is still.
constexpr double kPointerPollSeconds = 1 / 30.0;
constexpr double kWarpPollSeconds = 1;
// A warp poll may come this much late, to share another task's wake-up: with the 1 s sample of
// context awareness (itself up to 0.25 s late) the two then always wake the pet together.
constexpr double kWarpPollSlack = 0.75;
// The XInput2 version asked for: raw events reach the root window also during grabs from 2.1 on.
constexpr uint32_t kXiMajor = 2;
constexpr uint32_t kXiMinor = 2;
// openbox drops shape changes that reach it while it takes windows over (after `openbox
// --replace` its frame keeps the full input region and takes the clicks meant for the windows
// below), so the shapes go again this long after the window's last map or re-parenting.
constexpr std::array kResendShapesAfter = {
    std::chrono::milliseconds(50), std::chrono::milliseconds(250), std::chrono::milliseconds(1000)};

// What the window should have, re-sent after every map or re-parenting.
struct WindowState {
  QPointer<QWidget> widget;
  std::optional<bool> takesInput;
  bool boundingSet = false;
  std::optional<QRegion> bounding;
  bool pinned = false;
  std::function<void(Desktop::Event)> listener;
  unsigned mappings = 0;  // maps and re-parentings seen; a later one supersedes earlier re-sends
};

std::vector<XRectangle> rectanglesOf(const QRegion& region) {
  std::vector<XRectangle> rects;
  for (const QRect& r : region) {
    rects.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()),
                     static_cast<unsigned short>(r.width()),
                     static_cast<unsigned short>(r.height())});
  }
  return rects;
}

// Device pixels of the root window to Qt's logical ones: a screen keeps its origin and divides
// the distance from it by its pixel ratio.
QPointF logicalOf(QPoint device) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QPoint origin = screen->geometry().topLeft();
    const double ratio = screen->devicePixelRatio();
    const QRect deviceArea(origin, screen->geometry().size() * ratio);
    if (deviceArea.contains(device)) {
      return QPointF(origin) + QPointF(device - origin) / ratio;
    }
  }
  return QPointF(device);
}

}  // namespace

struct X11Desktop::Connection {
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Atom compositorSelection = 0;
  Atom netWmDesktop = 0;
  Atom netWmState = 0;
  Atom skipTaskbar = 0;
  Atom skipPager = 0;
  int fixesEventBase = 0;
  bool compositor = false;
  unsigned long pumpedUpTo = 0;  // the last request answered when pump() last ran
  std::unique_ptr<QSocketNotifier> notifier;
  std::map<Window, WindowState> windows;
  // Bounding shapes go on Qt's connection with the pixels put, where there is one.
  X11Presenter* presenter = nullptr;
  // The pointer is asked on a connection of its own, one question ahead: each call takes the
  // answer to the question the call before it sent, which has arrived by then, so the frame
  // tick never waits for the X server.
  xcb_connection_t* pointer = nullptr;
  xcb_window_t pointerRoot = 0;
  std::optional<xcb_query_pointer_cookie_t> pointerQuestion;
  std::chrono::steady_clock::time_point pointerAskedAt;
  // XInput2 raw motion on the pointer connection, selected only while a pointer wait is open.
  uint8_t xiOpcode = 0;
  bool rawMotion = false;
  bool rawMotionSelected = false;
  // Called when raw motion arrived or a watched window moved.
  std::function<void()> onMotion;

  ~Connection() {
    notifier.reset();
    if (pointer) {
      xcb_disconnect(pointer);
    }
    if (display) {
      XCloseDisplay(display);
    }
  }

  void openPointer() {
    int screenNumber = 0;
    pointer = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(pointer)) {
      xcb_disconnect(pointer);
      pointer = nullptr;
      return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(pointer));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
      xcb_screen_next(&screens);
    }
    pointerRoot = screens.data->root;
    openRawMotion();
  }

  void openRawMotion() {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(pointer, &xcb_input_id);
    if (!extension || !extension->present) {
      return;
    }
    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        pointer, xcb_input_xi_query_version(pointer, kXiMajor, kXiMinor), nullptr);
    rawMotion = version && version->major_version >= kXiMajor;
    std::free(version);
    xiOpcode = extension->major_opcode;
  }

  void selectRawMotion(bool on) {
    if (!rawMotion || on == rawMotionSelected) {
      return;
    }
    rawMotionSelected = on;
    // A pointer warped by a program has no raw motion; core motion on the root window (where
    // the window manager listens too) shows it wherever no window in between takes it.
    const uint32_t rootEvents = on ? static_cast<uint32_t>(XCB_EVENT_MASK_POINTER_MOTION) : 0U;
    xcb_change_window_attributes(pointer, pointerRoot, XCB_CW_EVENT_MASK, &rootEvents);
    struct {
      xcb_input_event_mask_t head;
      uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL, 1},
           on ? static_cast<uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0U};
    xcb_input_xi_select_events(pointer, pointerRoot, 1, &mask.head);
    xcb_flush(pointer);
  }

  // Takes the pointer connection's events, from its socket too when `socket`; true when one
  // of them was motion.
  bool takePointerEvents(bool socket) {
    bool motion = false;
    while (xcb_generic_event_t* event =
               socket ? xcb_poll_for_event(pointer) : xcb_poll_for_queued_event(pointer)) {
      if ((event->response_type & 0x7F) == XCB_MOTION_NOTIFY) {
        motion = true;
      } else if ((event->response_type & 0x7F) == XCB_GE_GENERIC) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        motion = motion ||
                 (generic->extension == xiOpcode && generic->event_type == XCB_INPUT_RAW_MOTION);
      }
      std::free(event);
    }
    return motion;
  }

  void forgetPointerQuestion() {
    if (pointerQuestion) {
      xcb_discard_reply(pointer, pointerQuestion->sequence);
      pointerQuestion.reset();
    }
  }

  void askPointerAhead() {
    pointerQuestion = xcb_query_pointer(pointer, pointerRoot);
    pointerAskedAt = std::chrono::steady_clock::now();
    xcb_flush(pointer);
  }

  bool pointerQuestionRecent() const {
    return pointerQuestion &&
           std::chrono::steady_clock::now() - pointerAskedAt <= kOldestPointerAnswer;
  }

  // A question asked ahead that is too old for the next reading is asked again now: the motion
  // that wakes a reader gives the answer time to arrive before the reading.
  void renewPointerQuestion() {
    if (pointer && !pointerQuestionRecent()) {
      forgetPointerQuestion();
      askPointerAhead();
    }
  }

  // The pointer in root-window (device) pixels; none when the server does not answer (yet).
  // `fresh` asks now and waits, leaving a question asked ahead alone. `recent` takes the answer
  // to the question asked ahead within kOldestPointerAnswer (asked now and waited for when there
  // is none) and asks the next one. `ahead` takes the answer to the question asked ahead however
  // old, only when it has arrived, and asks the next one.
  std::optional<QPoint> pointerPosition(PointerReading reading) {
    xcb_query_pointer_reply_t* answer = nullptr;
    if (reading == PointerReading::fresh) {
      answer = xcb_query_pointer_reply(pointer, xcb_query_pointer(pointer, pointerRoot), nullptr);
    } else if (reading == PointerReading::recent) {
      if (!pointerQuestionRecent()) {
        forgetPointerQuestion();
        pointerQuestion = xcb_query_pointer(pointer, pointerRoot);  // answered fresh, waited for
      }
      answer = xcb_query_pointer_reply(pointer, *pointerQuestion, nullptr);
      askPointerAhead();
    } else {
      void* reply = nullptr;
      if (!pointerQuestion ||
          xcb_poll_for_reply(pointer, pointerQuestion->sequence, &reply, nullptr) != 0) {
        answer = static_cast<xcb_query_pointer_reply_t*>(reply);
        askPointerAhead();
      }
    }
    // Waiting for the answer may have read events the socket no longer announces.
    if (takePointerEvents(false) && onMotion) {
      onMotion();
    }
    if (!answer) {
      return std::nullopt;
    }
    const QPoint position(answer->root_x, answer->root_y);
    std::free(answer);
    return position;
  }

  bool open() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
      return false;
    }
    display = XOpenDisplay(nullptr);
    if (!display) {
      return false;
    }
    screen = DefaultScreen(display);
    root = RootWindow(display, screen);
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screen);
    compositorSelection = XInternAtom(display, selection.constData(), False);
    netWmDesktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    skipPager = XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False);
    int fixesErrorBase = 0;
    if (XFixesQueryExtension(display, &fixesEventBase, &fixesErrorBase)) {
      XFixesSelectSelectionInput(display, root, compositorSelection,
                                 XFixesSetSelectionOwnerNotifyMask |
                                     XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
    }
    compositor = XGetSelectionOwner(display, compositorSelection) != 0;
    XFlush(display);
    openPointer();
    notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { pump(); });
    return true;
  }

  WindowState& stateOf(QWidget& widget) {
    const auto id = static_cast<Window>(widget.winId());
    WindowState& state = windows[id];
    if (!state.widget) {
      state.widget = &widget;
      // Our own connection hears the window's map and re-parenting.
      XSelectInput(display, id, StructureNotifyMask);
    }
    return state;
  }

  void sendInput(Window id, const WindowState& state) {
    if (!state.takesInput || !state.widget) {
      return;
    }
    if (*state.takesInput) {
      XShapeCombineMask(display, id, ShapeInput, 0, 0, 0, ShapeSet);
    } else {
      XShapeCombineRectangles(display, id, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
  }

  void sendBounding(Window id, const WindowState& state) {
    if (!state.boundingSet) {
      return;
    }
    if (presenter) {
      presenter->setBoundingShape(static_cast<uint32_t>(id), state.bounding);
      return;
    }
    if (!state.bounding) {
      XShapeCombineMask(display, id, ShapeBounding, 0, 0, 0, ShapeSet);
      return;
    }
    std::vector<XRectangle> rects = rectanglesOf(*state.bounding);
    XShapeCombineRectangles(display, id, ShapeBounding, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, YXBanded);
  }

  void flush() {
    XFlush(display);
    if (presenter) {
      presenter->flush();
    }
  }

  void sendShapes(Window id, const WindowState& state) {
    sendInput(id, state);
    sendBounding(id, state);
  }

  void resendShapesLater(Window id, unsigned mapping) {
    for (const auto delay : kResendShapesAfter) {
      QTimer::singleShot(delay, notifier.get(), [this, id, mapping] {
        const auto found = windows.find(id);
        if (found != windows.end() && found->second.widget && found->second.mappings == mapping) {
          sendShapes(id, found->second);
          flush();
        }
      });
    }
  }

  void sendPin(Window id, bool mapped) {
    const unsigned long desktop = kAllDesktops;
    XChangeProperty(display, id, netWmDesktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
    if (!mapped) {
      const Atom states[] = {skipTaskbar, skipPager};
      XChangeProperty(display, id, netWmState, XA_ATOM, 32, PropModeAppend,
                      reinterpret_cast<const unsigned char*>(states), 2);
      return;
    }
    // A managed window changes desktop and state through the window manager.
    sendClientMessage(id, netWmDesktop, {static_cast<long>(kAllDesktops), 1, 0, 0, 0});
    sendClientMessage(
        id, netWmState,
        {kNetWmStateAdd, static_cast<long>(skipTaskbar), static_cast<long>(skipPager), 1, 0});
  }

  void sendClientMessage(Window id, Atom type, std::array<long, 5> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) {
      event.xclient.data.l[i] = data[i];
    }
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }

  // Events that the socket no longer announces: read along with a reply since the last pump.
  // (Those the socket announces come through the notifier.)
  void pumpUnannounced() {
    if (LastKnownRequestProcessed(display) != pumpedUpTo ||
        XEventsQueued(display, QueuedAlready) > 0) {
      pump();
    }
  }

  void pump() {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == fixesEventBase + XFixesSelectionNotify) {
        const bool present = XGetSelectionOwner(display, compositorSelection) != 0;
        if (present != compositor) {
          compositor = present;
          notifyAll(Desktop::Event::compositorChanged);
        }
        continue;
      }
      if (event.type == ConfigureNotify) {
        if (windows.count(event.xconfigure.window) > 0 && onMotion) {
          onMotion();  // the pointer is somewhere else over the window
        }
        continue;
      }
      if (event.type != MapNotify && event.type != ReparentNotify) {
        continue;
      }
      const Window id = event.type == MapNotify ? event.xmap.window : event.xreparent.window;
      const auto found = windows.find(id);
      if (found == windows.end() || !found->second.widget) {
        continue;
      }
      // The window manager copies shapes to its frame only after it manages the window.
      sendShapes(id, found->second);
      resendShapesLater(id, ++found->second.mappings);
      if (found->second.pinned && event.type == MapNotify) {
        sendPin(id, true);
      }
      flush();
      if (found->second.listener) {
        found->second.listener(event.type == MapNotify ? Desktop::Event::mapped
                                                       : Desktop::Event::reparented);
      }
    }
    pumpedUpTo = LastKnownRequestProcessed(display);
  }

  void notifyAll(Desktop::Event event) {
    std::vector<std::function<void(Desktop::Event)>> listeners;
    for (const auto& [id, state] : windows) {
      if (state.widget && state.listener) {
        listeners.push_back(state.listener);
      }
    }
    for (const auto& listener : listeners) {
      listener(event);
    }
  }
};

// The open waits for the pointer's next move. Raw motion (XInput2) and core motion on the root
// window are selected, and the pointer connection's socket watched, only while a wait is open.
// A pointer warped by a program has no raw motion, and over a window that takes motion no core
// motion reaches the root: while a wait is open the pointer is also asked for now and then
// (every frame tick without XInput2), and any reading that finds it somewhere else counts as a
// move.
struct X11Desktop::PointerWatch {
  struct Wait {
    std::shared_ptr<bool> cancelled;
    std::function<void()> moved;
  };

  PointerWatch(MainLoop& mainLoop, Connection* connection, std::function<void()> read)
      : loop(mainLoop), x(connection), readPointer(std::move(read)) {
    if (x) {
      x->onMotion = [this] { motionSeen(); };
    }
    if (x && x->rawMotion) {
      notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x->pointer),
                                                   QSocketNotifier::Read);
      notifier->setEnabled(false);
      QObject::connect(notifier.get(), &QSocketNotifier::activated, &context, [this] {
        if (x->takePointerEvents(true)) {
          motionSeen();
        } else if (!anyOpen()) {
          listen(false);
        }
      });
    }
  }

  ~PointerWatch() {
    if (x) {
      x->onMotion = nullptr;
    }
  }

  Timer add(std::function<void()> moved) {
    anyOpen();  // forgets cancelled waits
    auto cancelled = std::make_shared<bool>(false);
    waits.push_back({cancelled, std::move(moved)});
    listen(true);
    return Timer(std::move(cancelled));
  }

  bool anyOpen() {
    std::erase_if(waits, [](const Wait& wait) { return *wait.cancelled; });
    return !waits.empty();
  }

  void listen(bool on) {
    if (on && x) {
      x->renewPointerQuestion();  // for the first warp poll
    }
    if (notifier) {
      if (on && !x->rawMotionSelected) {
        x->takePointerEvents(false);  // older than the caller's reading
      }
      x->selectRawMotion(on);
      notifier->setEnabled(on);
    }
    if (on && !poll.scheduled()) {
      schedulePoll();
    } else if (!on) {
      poll.cancel();
    }
  }

  void schedulePoll() {
    const double wait = notifier ? kWarpPollSeconds : kPointerPollSeconds;
    poll = loop.afterAbout(wait, notifier ? kWarpPollSlack : 0, [this] {
      readPointer();  // a move shows in positionRead()
      if (anyOpen()) {
        schedulePoll();
      } else {
        listen(false);
      }
    });
  }

  // Every reading of the pointer, whoever asked.
  void positionRead(QPointF position) {
    if (position != last) {
      last = position;
      motionSeen();
    }
  }

  // Calls the open waits on the loop's next turn: never inside a caller's own pointer reading.
  void motionSeen() {
    if (callPosted || !anyOpen()) {
      return;
    }
    callPosted = true;
    if (x) {
      x->renewPointerQuestion();  // for the readings of the woken waits
    }
    QMetaObject::invokeMethod(
        &context, [this] { callWaits(); }, Qt::QueuedConnection);
  }

  void callWaits() {
    callPosted = false;
    listen(false);
    for (Wait& wait : std::exchange(waits, {})) {
      if (!*wait.cancelled) {
        *wait.cancelled = true;
        wait.moved();  // may wait again
      }
    }
  }

  MainLoop& loop;
  Connection* x;
  std::function<void()> readPointer;
  std::vector<Wait> waits;
  QObject context;  // owns the connections and the queued calls
  std::unique_ptr<QSocketNotifier> notifier;
  Timer poll;  // while a wait is open
  QPointF last;
  bool callPosted = false;
};

X11Desktop::X11Desktop(MainLoop& loop)
    : x_(std::make_unique<Connection>()), presenter_(X11Presenter::create()) {
  if (!x_->open()) {
    x_.reset();
  } else {
    x_->presenter = presenter_.get();
  }
  // The warp poll needs no answer at once: one asked a poll before shows a warp as well.
  motion_ = std::make_unique<PointerWatch>(loop, x_.get(),
                                           [this] { pointerPosition(PointerReading::ahead); });
}

X11Desktop::~X11Desktop() = default;

std::vector<Desktop::Screen> X11Desktop::screens() const {
  std::vector<Screen> list;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) {
    list.push_back({primary->geometry(), primary->availableGeometry()});
  }
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) {
      list.push_back({screen->geometry(), screen->availableGeometry()});
    }
  }
  return list;
}

QPointF X11Desktop::pointerPosition() const {
  return pointerPosition(PointerReading::fresh).value_or(QPointF());
}

QPointF X11Desktop::recentPointerPosition() const {
  return pointerPosition(PointerReading::recent).value_or(QPointF());
}

Timer X11Desktop::whenPointerMoves(std::function<void()> moved) {
  return motion_->add(std::move(moved));
}

std::optional<QPointF> X11Desktop::pointerPosition(PointerReading reading) const {
  if (!x_ || !x_->pointer) {
    // QCursor::pos() asks on Qt's connection and waits for the answer.
    return reading == PointerReading::ahead ? std::nullopt : std::optional<QPointF>(QCursor::pos());
  }
  std::optional<QPoint> answer = x_->pointerPosition(reading);
  if (!answer && reading == PointerReading::ahead) {
    return std::nullopt;
  }
  const QPointF position = answer ? logicalOf(*answer) : QPointF(QCursor::pos());
  motion_->positionRead(position);
  return position;
}

bool X11Desktop::anyButtonDown() const {
  if (!x_) {
    return QGuiApplication::mouseButtons() != Qt::NoButton;
  }
  Window rootReturn = 0, childReturn = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  XQueryPointer(x_->display, x_->root, &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY,
                &mask);
  return (mask & kAnyButtonMask) != 0;
}

double X11Desktop::doubleClickInterval() const {
  return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
}

int X11Desktop::doubleClickDistance() const {
  return QGuiApplication::styleHints()->mouseDoubleClickDistance();
}

QPoint X11Desktop::windowOrigin(const QWidget& window) const {
  return window.pos();
}

void X11Desktop::moveWindow(QWidget& window, QPoint topLeft) {
  window.move(topLeft);
  motion_->motionSeen();
}

void X11Desktop::pinToAllDesktops(QWidget& window) {
  if (!x_) {
    return;
  }
  WindowState& state = x_->stateOf(window);
  state.pinned = true;
  x_->sendPin(static_cast<Window>(window.winId()), window.isVisible());
  XFlush(x_->display);
}

void X11Desktop::setInputShape(QWidget& window, bool takesInput) {
  if (!x_) {
    return;
  }
  WindowState& state = x_->stateOf(window);
  if (state.takesInput == takesInput) {
    return;
  }
  state.takesInput = takesInput;
  x_->sendInput(static_cast<Window>(window.winId()), state);
  XFlush(x_->display);
}

void X11Desktop::setBoundingShape(QWidget& window, const std::optional<QRegion>& devicePixels) {
  if (!x_) {
    return;
  }
  WindowState& state = x_->stateOf(window);
  if (state.boundingSet && state.bounding == devicePixels) {
    return;
  }
  state.boundingSet = true;
  state.bounding = devicePixels;
  x_->sendBounding(static_cast<Window>(window.winId()), state);
  if (!x_->presenter) {  // with one, the shape goes out with the pixels that follow it
    XFlush(x_->display);
  }
}

bool X11Desktop::presents(QWidget& window) {
  return presenter_ && presenter_->presents(window);
}

bool X11Desktop::present(QWidget& window, const QImage& picture, QRect devicePixels) {
  return presenter_ && presenter_->present(window, picture, devicePixels);
}

bool X11Desktop::compositorPresent() const {
  if (!x_) {
    return true;
  }
  x_->pumpUnannounced();
  return x_->compositor;
}

void X11Desktop::watchScreens(std::function<void()> changed) {
  screenWatch_ = std::make_unique<QObject>();  // ends the old listener's connections
  QObject* context = screenWatch_.get();
  const auto notify = [changed = std::move(changed)] {
    if (changed) {
      changed();
    }
  };
  const auto watchScreen = [context, notify](const QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, context, notify);
    QObject::connect(screen, &QScreen::availableGeometryChanged, context, notify);
  };
  for (const QScreen* screen : QGuiApplication::screens()) {
    watchScreen(screen);
  }
  auto* application = static_cast<QGuiApplication*>(QCoreApplication::instance());
  QObject::connect(application, &QGuiApplication::screenAdded, context,
                   [watchScreen, notify](const QScreen* screen) {
                     watchScreen(screen);
                     notify();
                   });
  QObject::connect(application, &QGuiApplication::screenRemoved, context, notify);
  QObject::connect(application, &QGuiApplication::primaryScreenChanged, context, notify);
}

void X11Desktop::watch(QWidget& window, std::function<void(Event)> listener) {
  if (!x_) {
    return;
  }
  x_->stateOf(window).listener = std::move(listener);
  XFlush(x_->display);
}

}  // namespace KivoApp
