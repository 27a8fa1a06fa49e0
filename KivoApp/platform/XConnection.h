// A display connection of its own for one X11 service, which survives the X server: an X error
// (a window gone between two requests) never reaches Xlib's default handler, which would end
// the process, and a lost connection marks the connection lost instead of ending the process.
//
//   auto connection = XConnection::open();  // null without a display
//   if (connection && !connection->lost()) XSync(connection->display(), False);
#pragma once

#include <memory>

struct _XDisplay;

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

 private:
  static void onLost(_XDisplay* display, void* self);

  _XDisplay* display_;
  bool lost_ = false;
};

}  // namespace KivoApp
