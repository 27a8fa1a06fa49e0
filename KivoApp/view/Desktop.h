// The view's one link to the X11 desktop: screens and their changes, the pointer with its motion
// and buttons, the window's origin, its input and bounding shapes, its pixels put without a
// paint, whether a compositing manager runs, and what the window manager does to the window.
// X11Desktop is the real one; tests use a recording fake.
//
//   desktop.setInputShape(panel, !clickThrough);
//   desktop.watch(panel, [&](Desktop::Event e) { if (e != Desktop::Event::compositorChanged) ...
//   });
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "KivoApp/behavior/MainLoop.h"
#include "KivoApp/behavior/Subscription.h"

class QImage;
class QWidget;

namespace KivoApp {

// Main thread only. Positions and rectangles are Qt's: logical pixels, origin at the top left
// of the virtual desktop (ScreenSpace converts them to the pet's bottom-left points). Shapes
// are in device pixels of the window.
class Desktop {
 public:
  struct Screen {
    QRect geometry;
    QRect availableGeometry;  // without panels and docks
    bool operator==(const Screen&) const = default;
  };

  enum class Event {
    mapped,             // the window was mapped (shown)
    reparented,         // the window manager put the window into a frame, or took it out
    compositorChanged,  // a compositing manager started or stopped
  };

  virtual ~Desktop() = default;

  // Every screen, the primary one first; empty when there is none.
  virtual std::vector<Screen> screens() const = 0;
  // Where the pointer is now.
  virtual QPointF pointerPosition() const = 0;
  // Where the pointer was at most one call of this before, when that is cheaper to learn: for a
  // check repeated every frame tick, not for answering a mouse event.
  virtual QPointF recentPointerPosition() const { return pointerPosition(); }
  // Calls `moved` once on the main thread soon after the pointer next moves on the desktop, or
  // after a window moves through moveWindow() or by the window manager (either changes where
  // the pointer is over the window). The returned timer cancels the wait and stops reading as
  // scheduled once `moved` has been called. Only while a wait is
  // open does the desktop listen to the pointer, so a still pointer costs nothing; a caller that
  // read the pointer before asking should read it again after, to learn of a move between the
  // two.
  [[nodiscard]] virtual Timer whenPointerMoves(std::function<void()> moved) = 0;
  // Calls `read` with the position every later reading of the pointer gives (pointerPosition()
  // or recentPointerPosition(), whoever asks), inside that reading, until the subscription ends:
  // a reader may take another's readings instead of making its own.
  [[nodiscard]] virtual Subscription watchPointerReadings(std::function<void(QPointF)> read) = 0;
  // True while any mouse button is held down (a release may never arrive after a broken grab).
  virtual bool anyButtonDown() const = 0;
  // The desktop's double-click interval in seconds and distance in logical pixels.
  virtual double doubleClickInterval() const = 0;
  virtual int doubleClickDistance() const = 0;

  // The top-left corner the window really has (the window manager may have clamped a move).
  virtual QPoint windowOrigin(const QWidget& window) const = 0;
  // Asks for the window's top-left corner at `topLeft`; the window manager may clamp it.
  virtual void moveWindow(QWidget& window, QPoint topLeft) = 0;

  // Makes a top-level window show on every desktop and stay out of taskbars and pagers. Call
  // before the first show (it creates the native window, so set translucency first); harmless
  // later. Shapes and watches also create the native window.
  virtual void pinToAllDesktops(QWidget& window) = 0;
  // Input region: the whole window (it takes clicks) or nothing (clicks reach what lies below).
  // Sent to the server only when it changes; kept, and sent again after every map or
  // re-parenting of the window and a little later once more (the window manager copies it to
  // its frame only then, and may miss a change that comes while it takes windows over).
  virtual void setInputShape(QWidget& window, bool takesInput) = 0;
  // Bounding region in device pixels (used only without a compositor); none restores the plain
  // rectangle. Kept and re-sent like the input shape. It reaches the window before the pixels
  // drawn next (a paint or present()).
  virtual void setBoundingShape(QWidget& window, const std::optional<QRegion>& devicePixels) = 0;
  // Whether present() can draw on the window: true for a shown top-level window on a server
  // that takes its pixels as they are kept; else the view paints through Qt.
  virtual bool presents(QWidget& window) = 0;
  // Draws `devicePixels` of `picture` (ARGB32 premultiplied, device pixels, its origin at the
  // window's top left) on the window at once, without a paint; false, drawing nothing, when
  // presents() is false. Exposures of a window drawn this way become paints of their areas.
  virtual bool present(QWidget& window, const QImage& picture, QRect devicePixels) = 0;
  // Shows `count` pictures of `cycle` (as for present(), all of one size, each the whole
  // window's) from `cycle[first]` on and round it, the first now and each next one `interval`
  // after the one before, timed by the display server: the caller needs no wake-up for them.
  // The server keeps the cycle while the window, the cycle's length and its pictures' size
  // stay, so the caller keeps the pictures as they were until stopPresentingInTurn(). Pictures
  // still to come when the next call begins are dropped; one window at a time. False, showing
  // nothing, where the server keeps no time for the pet or presents() is false.
  virtual bool presentInTurn(QWidget& /*window*/, std::span<const QImage> /*cycle*/,
                             std::size_t /*first*/, std::size_t /*count*/,
                             std::chrono::milliseconds /*interval*/) {
    return false;
  }
  // Drops the pictures presentInTurn() still had to show, and the cycle the server keeps.
  virtual void stopPresentingInTurn() {}
  // True while a compositing manager owns the screen's _NET_WM_CM selection.
  virtual bool compositorPresent() const = 0;

  // Calls `listener` on the main thread for every event concerning `window` and for every
  // compositor change; one listener per window, a new one replaces the old.
  virtual void watch(QWidget& window, std::function<void(Event)> listener) = 0;
  // Calls `changed` on the main thread after a screen was added or removed, the primary one
  // changed, or a screen's geometry or available geometry changed (one change may call it more
  // than once). One listener; a new one replaces the old, none stops the calls.
  virtual void watchScreens(std::function<void()> changed) = 0;
};

}  // namespace KivoApp
