/*
 * Answers which applications and windows are open by reading window properties from the X server,
 * and keeps the answers until an event makes them doubtful. A query starts with usable(), which
 * takes the waiting events; these only discard or mark cached values, and the query then reads
 * again what it needs. The client list, the active window and each window's application and
 * process ids are cached, while sizes, desktops and window states are read anew every time.
 * Without a live connection the queries return empty results.
 */
#include "KivoApp/platform/X11Workspace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "KivoApp/platform/XConnection.h"
#include "KivoApp/platform/XProperty.h"

// Xlib's macros stay below every other include.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace KivoApp {

namespace {

constexpr std::string_view kDesktopFileSuffix = ".desktop";
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;
constexpr std::size_t kMaxAtomList = 64;
constexpr std::size_t kFrameExtentCount = 4;  // left, right, top, bottom

// Atoms keep their numbers as long as the server runs, so one lookup per name at the start is
// enough. Passing False creates names the server has not seen yet, so a property that appears
// later still matches.
struct Atoms {
  Atom clientList, activeWindow, currentDesktop, utf8String, gtkApplicationId, kdeDesktopFile,
      wmPid, wmState, stateHidden, stateSticky, wmDesktop, wmWindowType, typeNormal, frameExtents;

  explicit Atoms(Display* display) {
    const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    clientList = atom("_NET_CLIENT_LIST");
    activeWindow = atom("_NET_ACTIVE_WINDOW");
    currentDesktop = atom("_NET_CURRENT_DESKTOP");
    utf8String = atom("UTF8_STRING");
    gtkApplicationId = atom("_GTK_APPLICATION_ID");
    kdeDesktopFile = atom("_KDE_NET_WM_DESKTOP_FILE");
    wmPid = atom("_NET_WM_PID");
    wmState = atom("_NET_WM_STATE");
    stateHidden = atom("_NET_WM_STATE_HIDDEN");
    stateSticky = atom("_NET_WM_STATE_STICKY");
    wmDesktop = atom("_NET_WM_DESKTOP");
    wmWindowType = atom("_NET_WM_WINDOW_TYPE");
    typeNormal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    frameExtents = atom("_NET_FRAME_EXTENTS");
  }
};

// What the cache keeps of one window; `stale` until read, and again after a property change.
struct WindowEntry {
  std::string appId;
  std::optional<int32_t> pid;
  bool stale = true;
  // Stays true when the entry goes stale, so events are selected once for as long as the entry
  // lives.
  bool watched = false;
};

bool contains(const std::vector<unsigned long>& items, unsigned long item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

struct X11Workspace::State {
  Log& log;
  // Finite and above zero, as the outer constructor ensures, so sizes can be divided by it
  // unchecked.
  double scale;
  std::unique_ptr<XConnection> connection;
  // Set exactly when the connection was opened; code that uses it must run after usable() has
  // returned true.
  std::optional<Atoms> atoms;
  bool reportedLost = false;
  std::optional<std::vector<Window>> clients;  // absent: read again
  // A stored 0 is an answer too: no window is active, and the server is not asked again until the
  // property changes.
  std::optional<Window> active;                // absent: read again
  std::unordered_map<Window, WindowEntry> windows;
  bool monitorList = false;  // the server speaks RandR 1.5 or later
  // Counts attribute and monitor queries as well as property reads.
  uint64_t reads = 0;

  State(Log& log, double scale) : log(log), scale(scale), connection(XConnection::open()) {
    if (!connection) {
      log.info("no X display: context awareness sees no applications");
      return;
    }
    atoms.emplace(display());
    // Selected before anything is cached, so later changes of the client list or active window are
    // announced.
    XSelectInput(display(), root(), PropertyChangeMask);
    // Core Xlib asks first: libXrandr keeps per-display data it never frees on a server without
    // the extension.
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // The order matters: XRRQueryVersion runs only once the extension is known to exist. Version
    // 1.4 gives false, 1.5 and 2.0 give true.
    monitorList = XQueryExtension(display(), RANDR_NAME, &opcode, &eventBase, &errorBase) != 0 &&
                  XRRQueryVersion(display(), &major, &minor) != 0 &&
                  (major > 1 || (major == 1 && minor >= 5));
  }

  Display* display() const { return connection->display(); }
  Window root() const { return DefaultRootWindow(display()); }

  // False without a live connection; the first query after a loss reports it and drops the
  // caches.
  bool usable() {
    if (!connection) {
      return false;
    }
    if (!connection->lost()) {
      drainEvents();
    }
    // Asked a second time because taking events can itself bring the loss to light.
    if (connection->lost()) {
      if (!reportedLost) {
        reportedLost = true;
        log.info("X display connection lost: context awareness sees no applications");
        clients.reset();
        active.reset();
        windows.clear();
      }
      return false;
    }
    return true;
  }

  // Handling an event reads nothing from the server, so a burst of changes to one property costs a
  // single read at the next query that needs it.
  void drainEvents() {
    connection->takeEvents([this](const XEvent& event) {
      // Window ids can be reused, so the entry must go; otherwise a new window with the same id
      // would inherit the old application. These events arrive because entry() selects
      // StructureNotifyMask.
      if (event.type == DestroyNotify) {
        windows.erase(event.xdestroywindow.window);
      } else if (event.type == PropertyNotify) {
        noteChange(event.xproperty.window, event.xproperty.atom);
      }
    });
  }

  void noteChange(Window window, Atom property) {
    if (window == root()) {
      if (property == atoms->clientList) {
        clients.reset();
      } else if (property == atoms->activeWindow) {
        active.reset();
      }
      return;
    }
    // Only the properties that entry() caches matter here. A changed title, state or desktop
    // leaves the entry valid.
    const bool identifying = property == atoms->gtkApplicationId ||
                             property == atoms->kdeDesktopFile || property == XA_WM_CLASS ||
                             property == atoms->wmPid;
    // Looked up with find() so that a notice about an unknown window does not create an entry.
    if (const auto found = windows.find(window); identifying && found != windows.end()) {
      found->second.stale = true;
    }
  }

  std::optional<std::string> text(Window window, Atom property, Atom type, Atom alternate = 0) {
    ++reads;
    return XProperty::text(display(), window, property, type, alternate);
  }

  // Serves window ids and atoms as well as numbers, depending on `type`. The result may hold fewer
  // items than asked for, so callers check its size before indexing.
  std::optional<std::vector<unsigned long>> cardinals(Window window, Atom property, Atom type,
                                                      std::size_t maxItems) {
    ++reads;
    return XProperty::cardinals(display(), window, property, type, maxItems);
  }

  const std::vector<Window>& clientList() {
    if (!clients) {
      auto list = cardinals(root(), atoms->clientList, XA_WINDOW, kMaxClientWindows);
      // A failed read is stored as an empty list and stays so until the property changes again.
      clients = list ? std::vector<Window>(list->begin(), list->end()) : std::vector<Window>{};
      // Drops windows that have left the list, except the active one, which may be unlisted. With
      // entries 1, 2, 3 and a list of 1, 3, window 2 stays if it is active; when the active window
      // is not known, it goes.
      std::erase_if(windows, [&](const auto& entry) {
        return entry.first != active && !contains(*clients, entry.first);
      });
    }
    return *clients;
  }

  // Returns 0 when the property is missing, unreadable or names no window, so callers must test
  // for 0 before using the result.
  Window activeWindow() {
    if (!active) {
      auto value = cardinals(root(), atoms->activeWindow, XA_WINDOW, 1);
      active = value && value->size() == 1 ? value->front() : 0UL;
    }
    return *active;
  }

  // The reference stays valid while other windows are added, since the map does not move its
  // elements, but not after this window's entry is erased.
  const WindowEntry& entry(Window window) {
    WindowEntry& entry = windows[window];
    if (!entry.stale) {
      return entry;
    }
    if (!entry.watched) {
      // Watch before reading, so a change right after the read is not missed.
      XSelectInput(display(), window, PropertyChangeMask | StructureNotifyMask);
      entry.watched = true;
    }
    // Can be cleared before the reads because events are handled only in drainEvents(): a change
    // during the reads waits in the queue and marks the entry stale again.
    entry.stale = false;
    entry.appId = applicationId(window);
    // Cleared first, so a window that has dropped its process id does not keep the old one.
    entry.pid.reset();
    const auto pid = cardinals(window, atoms->wmPid, XA_CARDINAL, 1);
    // The property holds an unsigned 32-bit number. 4242 is kept; 0 and anything above 2147483647,
    // which would turn negative in an int32_t, leave the pid unknown.
    if (pid && pid->size() == 1 && pid->front() > 0 &&
        pid->front() <= static_cast<unsigned long>(std::numeric_limits<int32_t>::max())) {
      entry.pid = static_cast<int32_t>(pid->front());
    }
    return entry;
  }

  // The sources are tried from the most specific to the most general, and an empty value in the
  // first two counts as missing. The result is empty when the window names no application at all.
  std::string applicationId(Window window) {
    if (auto id = text(window, atoms->gtkApplicationId, atoms->utf8String, XA_STRING);
        id && !id->empty()) {
      return *id;
    }
    if (auto file = text(window, atoms->kdeDesktopFile, atoms->utf8String, XA_STRING);
        file && !file->empty()) {
      // The suffix is cut so that the id compares equal to one given without it:
      // org.example.Editor.desktop becomes org.example.Editor.
      if (file->ends_with(kDesktopFileSuffix)) {
        file->resize(file->size() - kDesktopFileSuffix.size());
      }
      return *file;
    }
    if (auto wmClass = text(window, XA_WM_CLASS, XA_STRING, atoms->utf8String)) {
      return classOf(*wmClass);
    }
    return {};
  }

  // The size of `window` with its frame, when it is a visible normal window on this desktop.
  std::optional<WindowSize> visibleSize(Window window, std::optional<unsigned long> desktop) {
    XWindowAttributes attributes;
    ++reads;
    // A window can vanish between the list read and this call, which then returns 0. IsViewable
    // also rules out a mapped window whose parent is unmapped.
    if (XGetWindowAttributes(display(), window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      return std::nullopt;
    }
    const auto state = cardinals(window, atoms->wmState, XA_ATOM, kMaxAtomList);
    // Some window managers keep minimised windows mapped, so the map state alone does not reveal
    // them.
    if (state && contains(*state, atoms->stateHidden)) {
      return std::nullopt;
    }
    const bool sticky = state && contains(*state, atoms->stateSticky);
    const auto own = cardinals(window, atoms->wmDesktop, XA_CARDINAL, 1);
    // A window is dropped only when both desktops are known and differ: on desktop 1, a window of
    // desktop 0 goes, while a sticky one, one on all desktops or one without the property stays.
    if (!sticky && desktop && own && own->size() == 1 && own->front() != kAllDesktops &&
        own->front() != *desktop) {
      return std::nullopt;
    }
    const auto type = cardinals(window, atoms->wmWindowType, XA_ATOM, kMaxAtomList);
    // The types are listed in order of preference, so the first decides; a window that gives none
    // counts as normal.
    if (type && !type->empty() && type->front() != atoms->typeNormal) {
      return std::nullopt;
    }
    // X reports the size without the border, which lies on both sides. A width of 800 with border
    // 1 gives 802; frame extents of 4 left and 4 right make it 810, and a scale of 2 returns 405.
    double width = attributes.width + 2.0 * attributes.border_width;
    double height = attributes.height + 2.0 * attributes.border_width;
    if (const auto frame = cardinals(window, atoms->frameExtents, XA_CARDINAL, kFrameExtentCount);
        frame && frame->size() == kFrameExtentCount) {
      width += static_cast<double>((*frame)[0]) + static_cast<double>((*frame)[1]);
      height += static_cast<double>((*frame)[2]) + static_cast<double>((*frame)[3]);
    }
    return WindowSize{.width = width / scale, .height = height / scale};
  }

  // The active monitors, the primary first; empty without RandR 1.5 or when it lists none.
  std::vector<WindowSize> monitorSizes() {
    std::vector<WindowSize> sizes;
    if (!monitorList) {
      return sizes;
    }
    int count = 0;
    ++reads;
    XRRMonitorInfo* monitors = XRRGetMonitors(display(), root(), True, &count);
    if (monitors == nullptr) {
      return sizes;
    }
    // Stable, so the monitors after the primary keep the order the server gave.
    std::stable_partition(monitors, monitors + count,
                          [](const XRRMonitorInfo& monitor) { return monitor.primary != 0; });
    for (const XRRMonitorInfo& monitor : std::span(monitors, static_cast<std::size_t>(count))) {
      sizes.push_back({.width = monitor.width / scale, .height = monitor.height / scale});
    }
    XRRFreeMonitors(monitors);
    return sizes;
  }
};

// A scale that is NaN, infinite, zero or negative is replaced by 1.0, which leaves sizes in device
// pixels.
X11Workspace::X11Workspace(Log& log, double devicePixelsPerPoint)
    : state_(std::make_unique<State>(log,
                                     std::isfinite(devicePixelsPerPoint) && devicePixelsPerPoint > 0
                                         ? devicePixelsPerPoint
                                         : 1.0)) {}

// Defined here because destroying the unique_ptr needs the complete State.
X11Workspace::~X11Workspace() = default;

FrontmostApplication X11Workspace::frontmostApplication() {
  if (!state_->usable()) {
    return {};
  }
  const Window window = state_->activeWindow();
  if (window == 0) {
    return {};
  }
  const WindowEntry& entry = state_->entry(window);
  // A pid of -1 means unknown; the application id can be empty as well, and either may be known
  // without the other.
  return {.appId = entry.appId, .pid = entry.pid.value_or(-1)};
}

std::set<std::string> X11Workspace::runningApplicationIds() {
  std::set<std::string> ids;
  if (!state_->usable()) {
    return ids;
  }
  // entry() may add to the cache but takes no events, so the list being walked cannot be reset
  // during the loop.
  for (const Window window : state_->clientList()) {
    if (const WindowEntry& entry = state_->entry(window); !entry.appId.empty()) {
      ids.insert(entry.appId);
    }
  }
  return ids;
}

std::vector<WindowSize> X11Workspace::windowsOf(int32_t pid) {
  std::vector<WindowSize> sizes;
  if (!state_->usable()) {
    return sizes;
  }
  // Left absent when the current desktop cannot be read, and visibleSize() then accepts windows of
  // any desktop.
  std::optional<unsigned long> desktop;
  if (const auto current =
          state_->cardinals(state_->root(), state_->atoms->currentDesktop, XA_CARDINAL, 1);
      current && current->size() == 1) {
    desktop = current->front();
  }
  for (const Window window : state_->clientList()) {
    // A window without a known pid equals no number, not even -1, and is skipped. This cached test
    // comes first because visibleSize() asks the server several questions per window.
    if (state_->entry(window).pid != pid) {
      continue;
    }
    if (const auto size = state_->visibleSize(window, desktop)) {
      sizes.push_back(*size);
    }
  }
  return sizes;
}

std::vector<WindowSize> X11Workspace::screenSizes() {
  if (!state_->usable()) {
    return {};
  }
  if (auto monitors = state_->monitorSizes(); !monitors.empty()) {
    return monitors;
  }
  // The root window covers all outputs together, so in this fallback two 1920-pixel monitors side
  // by side count as one screen 3840 wide.
  XWindowAttributes attributes;
  ++state_->reads;
  if (XGetWindowAttributes(state_->display(), state_->root(), &attributes) == 0) {
    return {};
  }
  return {{.width = attributes.width / state_->scale, .height = attributes.height / state_->scale}};
}

uint64_t X11Workspace::propertyReads() const {
  return state_->reads;
}

// WM_CLASS holds the instance and then the class, each ended by a null. In "editor\0Editor\0" the
// first null is at 6, so the class starts at 7 and runs to the null at 13. If the last null is
// missing, substr() stops at the end of the string; with no null at all there is no class.
std::string X11Workspace::classOf(const std::string& wmClass) {
  const auto instanceEnd = wmClass.find('\0');
  if (instanceEnd == std::string::npos) {
    return {};
  }
  const auto start = instanceEnd + 1;
  return wmClass.substr(start, wmClass.find('\0', start) - start);
}

}  // namespace KivoApp
