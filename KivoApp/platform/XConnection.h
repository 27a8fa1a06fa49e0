// A display connection of its own for one X11 service, which survives the X server: an X error
// (a window gone between two requests) never reaches Xlib's default handler, which would end
// the process, and a lost connection marks the connection lost instead of ending the process.
//
//   auto connection = XConnection::open();  // null without a display
//   if (connection && !connection->lost()) XSync(connection->display(), False);
#pragma once

#include <functional>
#include <memory>

struct _XDisplay;
union _XEvent;

namespace KivoApp {

// One thread at a time per connection (its service's thread).
class XConnection {
 public:
  // A connection to $DISPLAY; null when there is none.
  static std::unique_ptr<XConnection> open();
  // Takes over an open display.
  explicit XConnection(_XDisplay* display);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  _XDisplay* display() const { return display_; }

  // True once the server has gone away; nothing useful can be asked of display() afterwards.
  bool lost() const { return lost_; }

  // Hands every event that has arrived to `handle`, without waiting. A connection with nothing
  // new costs one poll of its socket: Xlib is asked to read only when the socket has data or a
  // reply was read since the last call (events read along with a reply are not announced by
  // the socket). It sends no request of its own (even Xlib's flush reads the socket), so a
  // caller flushes what it asked for. A server found gone marks the connection lost().
  void takeEvents(const std::function<void(const _XEvent&)>& handle);
  // The same for a caller that watches the socket itself and calls takeEvents() when it becomes
  // readable: hands over only the events the socket no longer announces, and costs no system
  // call when there are none.
  void takeUnannouncedEvents(const std::function<void(const _XEvent&)>& handle);

 private:
  static void onLost(_XDisplay* display, void* self);
  // True when events were read along with a reply since the last take, or wait in Xlib's queue.
  bool unannouncedEventsWaiting() const;
  bool socketReadable() const;
  void drain(const std::function<void(const _XEvent&)>& handle);

  _XDisplay* display_;
  bool lost_ = false;
  unsigned long lastReadAtTake_ = 0;  // the last request answered, at the end of the last take
};

}  // namespace KivoApp
