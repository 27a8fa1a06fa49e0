// The window system's side of the desktop, without Qt: the input and bounding shapes and desktop
// pins of the view's windows, whether a compositing manager runs, what the window manager does to
// the windows, and the pointer's buttons, on a display connection of its own; the pointer's
// position and motion (PointerServer). X11WindowServer
// (platform) is the real one; X11Desktop adapts it to Qt's windows and main loop.
//
//   server.setInputShape(window, false);
//   server.flush();
//   server.takeEvents([&](const WindowServer::Event& e) { ... });  // when socket() is readable
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "KivoApp/view/PointerServer.h"

namespace KivoApp {

class PictureServer;

// Main thread only. Windows are native window ids; shapes are in device pixels of the window.
// Requests are sent with the next flush(); none of them waits for the server.
class WindowServer {
 public:
  struct Event {
    enum class Kind {
      mapped,             // the window was mapped
      reparented,         // the window manager put the window into a frame, or took it out
      configured,         // the window moved or changed size
      compositorChanged,  // compositorPresent() changed
    };
    Kind kind;
    unsigned long window = 0;  // 0 for compositorChanged
  };
  struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };

  virtual ~WindowServer() = default;

  // The connection's socket: readable when events wait there. Whoever watches it calls
  // takeEvents() when it is.
  virtual int socket() const = 0;
  // True once the server has gone away; nothing is asked of it afterwards.
  virtual bool lost() const = 0;
  // Hands every event that has arrived to `handle`, without waiting.
  virtual void takeEvents(const std::function<void(const Event&)>& handle) = 0;
  // Hands over only the events the socket no longer announces (read along with a reply since
  // the last take), for a caller whose watch of socket() takes the others; no system call when
  // there are none.
  virtual void takeUnannouncedEvents(const std::function<void(const Event&)>& handle) = 0;

  // Reports the window's maps, re-parentings and configurations from now on.
  virtual void watchWindow(unsigned long window) = 0;
  // Input region: the whole window or nothing.
  virtual void setInputShape(unsigned long window, bool takesInput) = 0;
  // Bounding region (YX-banded rectangles, as a QRegion keeps them); none: the plain rectangle.
  virtual void setBoundingShape(unsigned long window,
                                const std::optional<std::vector<Rectangle>>& rectangles) = 0;
  // Shows the window on every desktop, out of taskbars and pagers: through its properties
  // before its first map, through the window manager once `mapped`.
  virtual void pinToAllDesktops(unsigned long window, bool mapped) = 0;
  virtual void flush() = 0;

  // True while a compositing manager owns the screen's _NET_WM_CM selection, as of the last
  // event taken.
  virtual bool compositorPresent() const = 0;
  // Asks the server (a round trip) whether any mouse button is held down.
  virtual bool anyButtonDown() = 0;
  // The pointer's position and motion; none when the server gives no connection for them.
  virtual PointerServer* pointer() = 0;
  // Puts on another client's connection to the same server (an xcb_connection_t), which must
  // outlive them; none when that connection has failed, its server takes no ARGB32 words in
  // this machine's byte order, or has no SHAPE extension.
  virtual std::unique_ptr<PictureServer> picturesOn(void* xcbConnection) = 0;
};

}  // namespace KivoApp
