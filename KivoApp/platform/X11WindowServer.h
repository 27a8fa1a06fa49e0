// The view's windows on an X display connection of their own: XShape input and bounding shapes,
// EWMH desktop pins, the compositing manager's _NET_WM_CM_Sn selection (watched through XFixes),
// the windows' StructureNotify events and the pointer's buttons; the pointer's position and motion
// on connections of their own (X11Pointer); pictures put on Qt's connection (X11PictureServer).
//
//   X11Desktop desktop(loop, X11WindowServer::open());  // null without a display
#pragma once

#include <memory>

#include "KivoApp/platform/X11Pointer.h"
#include "KivoApp/platform/XConnection.h"
#include "KivoApp/view/WindowServer.h"

namespace KivoApp {

// Main thread only.
class X11WindowServer final : public WindowServer {
 public:
  // A connection to $DISPLAY with the compositor selection watched, and the pointer's; null
  // when there is no display.
  static std::unique_ptr<X11WindowServer> open();
  explicit X11WindowServer(std::unique_ptr<XConnection> connection);
  ~X11WindowServer() override;
  X11WindowServer(const X11WindowServer&) = delete;
  X11WindowServer& operator=(const X11WindowServer&) = delete;

  int socket() const override;
  bool lost() const override;
  void takeEvents(const std::function<void(const Event&)>& handle) override;
  void takeUnannouncedEvents(const std::function<void(const Event&)>& handle) override;
  void watchWindow(unsigned long window) override;
  void setInputShape(unsigned long window, bool takesInput) override;
  void setBoundingShape(unsigned long window,
                        const std::optional<std::vector<Rectangle>>& rectangles) override;
  void pinToAllDesktops(unsigned long window, bool mapped) override;
  void flush() override;
  bool compositorPresent() const override;
  bool anyButtonDown() override;
  PointerServer* pointer() override { return pointer_.get(); }
  std::unique_ptr<PictureServer> picturesOn(void* xcbConnection) override;

 private:
  // What `event` tells the view, or none; a compositor change is reported only as a change.
  std::optional<Event> eventOf(const _XEvent& event);
  // Hands what each event tells the view to `handle`.
  std::function<void(const _XEvent&)> eventsFor(const std::function<void(const Event&)>& handle);

  std::unique_ptr<XConnection> connection_;
  std::unique_ptr<X11Pointer> pointer_;  // none when its connection failed
  unsigned long root_ = 0;
  unsigned long compositorSelection_ = 0;
  unsigned long netWmDesktop_ = 0;
  unsigned long netWmState_ = 0;
  unsigned long skipTaskbar_ = 0;
  unsigned long skipPager_ = 0;
  int fixesEventBase_ = 0;
  bool compositor_ = false;
};

}  // namespace KivoApp
