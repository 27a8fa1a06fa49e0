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
#include <utility>

namespace KivoApp {
namespace {

// How often an open pointer wait asks where the pointer is: without XInput2 every frame tick;
// with it for a pointer moved without raw motion (warped by a program) only, which a person
// does not do: a second's delay there saves a round trip a second while the pointer is still.
constexpr double kPointerPollSeconds = 1 / 30.0;
constexpr double kWarpPollSeconds = 1;
// A warp poll may come this much late, to share another task's wake-up: with the 1 s sample of
// context awareness (itself up to 0.25 s late) the two then always wake the pet together.
constexpr double kWarpPollSlack = 0.75;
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

std::vector<WindowServer::Rectangle> rectanglesOf(const QRegion& region) {
  std::vector<WindowServer::Rectangle> rects;
  rects.reserve(static_cast<std::size_t>(region.rectCount()));
  for (const QRect& r : region) {
    rects.push_back({.x = r.x(), .y = r.y(), .width = r.width(), .height = r.height()});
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
  std::unique_ptr<WindowServer> server;
  std::function<void(const WindowServer::Event&)> handleEvent = [this](const auto& e) {
    handle(e);
  };
  std::unique_ptr<QSocketNotifier> notifier;
  std::map<unsigned long, WindowState> windows;
  // Bounding shapes go on Qt's connection with the pixels put, where there is one.
  X11Presenter* presenter = nullptr;
  // Called when the pointer moved or a watched window moved.
  std::function<void()> onMotion;

  PointerServer* pointer() const { return server->pointer(); }

  // A question asked ahead that is too old for the next reading is asked again now.
  void renewPointerQuestion() {
    if (PointerServer* p = pointer()) {
      p->renewQuestion();
    }
  }

  // The pointer in root-window (device) pixels; none when the server does not answer (yet).
  std::optional<QPoint> pointerPosition(PointerReading reading) {
    const std::optional<PointerServer::Position> answer = pointer()->position(reading);
    // Waiting for the answer may have read events the socket no longer announces.
    if (pointer()->takeMotion(false) && onMotion) {
      onMotion();
    }
    if (!answer) {
      return std::nullopt;
    }
    return QPoint(answer->x, answer->y);
  }

  bool open(std::unique_ptr<WindowServer> windowServer) {
    if (!windowServer || QGuiApplication::platformName() != QLatin1String("xcb")) {
      return false;
    }
    server = std::move(windowServer);
    notifier = std::make_unique<QSocketNotifier>(server->socket(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
      server->takeEvents(handleEvent);
      if (server->lost()) {
        notifier->setEnabled(false);  // a socket at its end stays readable
      }
    });
    return true;
  }

  WindowState& stateOf(QWidget& widget) {
    const auto id = static_cast<unsigned long>(widget.winId());
    WindowState& state = windows[id];
    if (!state.widget) {
      state.widget = &widget;
      // Our own connection hears the window's map and re-parenting.
      server->watchWindow(id);
    }
    return state;
  }

  void sendInput(unsigned long id, const WindowState& state) {
    if (!state.takesInput || !state.widget) {
      return;
    }
    server->setInputShape(id, *state.takesInput);
  }

  void sendBounding(unsigned long id, const WindowState& state) {
    if (!state.boundingSet) {
      return;
    }
    const auto rectangles =
        state.bounding ? std::optional(rectanglesOf(*state.bounding)) : std::nullopt;
    if (presenter) {
      presenter->setBoundingShape(static_cast<uint32_t>(id), rectangles);
    } else {
      server->setBoundingShape(id, rectangles);
    }
  }

  void flush() {
    server->flush();
    if (presenter) {
      presenter->flush();
    }
  }

  void sendShapes(unsigned long id, const WindowState& state) {
    sendInput(id, state);
    sendBounding(id, state);
  }

  void resendShapesLater(unsigned long id, unsigned mapping) {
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

  void handle(const WindowServer::Event& event) {
    using Kind = WindowServer::Event::Kind;
    if (event.kind == Kind::compositorChanged) {
      notifyAll(Desktop::Event::compositorChanged);
      return;
    }
    if (event.kind == Kind::configured) {
      if (windows.count(event.window) > 0 && onMotion) {
        onMotion();  // the pointer is somewhere else over the window
      }
      return;
    }
    const auto found = windows.find(event.window);
    if (found == windows.end() || !found->second.widget) {
      return;
    }
    // The window manager copies shapes to its frame only after it manages the window.
    sendShapes(event.window, found->second);
    resendShapesLater(event.window, ++found->second.mappings);
    if (found->second.pinned && event.kind == Kind::mapped) {
      server->pinToAllDesktops(event.window, true);
    }
    flush();
    if (found->second.listener) {
      found->second.listener(event.kind == Kind::mapped ? Desktop::Event::mapped
                                                        : Desktop::Event::reparented);
    }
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
// window are selected, and the socket of the pointer's motion watched, only while a wait is open.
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
    if (x && x->pointer() && x->pointer()->reportsMotion()) {
      notifier = std::make_unique<QSocketNotifier>(x->pointer()->socket(), QSocketNotifier::Read);
      notifier->setEnabled(false);
      QObject::connect(notifier.get(), &QSocketNotifier::activated, &context, [this] {
        if (x->pointer()->takeMotion(true)) {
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
      if (on && !x->pointer()->reportingMotion()) {
        x->pointer()->takeMotion(false);  // older than the caller's reading
      }
      x->pointer()->reportMotion(on);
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

X11Desktop::X11Desktop(MainLoop& loop, std::unique_ptr<WindowServer> windowServer)
    : x_(std::make_unique<Connection>()),
      presenter_(windowServer ? X11Presenter::create(*windowServer) : nullptr) {
  if (!x_->open(std::move(windowServer))) {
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

Subscription X11Desktop::watchPointerReadings(std::function<void(QPointF)> read) {
  return readings_.add(std::move(read));
}

std::optional<QPointF> X11Desktop::pointerPosition(PointerReading reading) const {
  if (!x_ || !x_->pointer()) {
    if (reading == PointerReading::ahead) {
      return std::nullopt;
    }
    // QCursor::pos() asks on Qt's connection and waits for the answer.
    const QPointF position = QCursor::pos();
    readings_.notify(position);
    return position;
  }
  std::optional<QPoint> answer = x_->pointerPosition(reading);
  if (!answer && reading == PointerReading::ahead) {
    return std::nullopt;
  }
  const QPointF position = answer ? logicalOf(*answer) : QPointF(QCursor::pos());
  motion_->positionRead(position);
  readings_.notify(position);
  return position;
}

bool X11Desktop::anyButtonDown() const {
  if (!x_) {
    return QGuiApplication::mouseButtons() != Qt::NoButton;
  }
  return x_->server->anyButtonDown();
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
  x_->server->pinToAllDesktops(static_cast<unsigned long>(window.winId()), window.isVisible());
  x_->server->flush();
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
  x_->sendInput(static_cast<unsigned long>(window.winId()), state);
  x_->server->flush();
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
  x_->sendBounding(static_cast<unsigned long>(window.winId()), state);
  if (!x_->presenter) {  // with one, the shape goes out with the pixels that follow it
    x_->server->flush();
  }
}

bool X11Desktop::presents(QWidget& window) {
  return presenter_ && presenter_->presents(window);
}

bool X11Desktop::present(QWidget& window, const QImage& picture, QRect devicePixels) {
  return presenter_ && presenter_->present(window, picture, devicePixels);
}

bool X11Desktop::presentInTurn(QWidget& window, std::span<const QImage> cycle, std::size_t first,
                               std::size_t count, std::chrono::milliseconds interval) {
  return presenter_ && presenter_->presentInTurn(window, cycle, first, count, interval);
}

void X11Desktop::stopPresentingInTurn() {
  if (presenter_) {
    presenter_->stopPresentingInTurn();
  }
}

bool X11Desktop::compositorPresent() const {
  if (!x_) {
    return true;
  }
  // Those the socket announces come through the notifier.
  x_->server->takeUnannouncedEvents(x_->handleEvent);
  return x_->server->compositorPresent();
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
  x_->server->flush();
}

}  // namespace KivoApp
