// Puts a window's pixels on the X server straight from a picture its view keeps, on Qt's own
// connection and without a paint of the widget: a frame change costs one request, not Qt's
// paint pass and its flush. X11Desktop uses it for Desktop::present(); the window server's
// PictureServer on Qt's connection does the puts.
//
//   auto presenter = X11Presenter::create(windowServer);  // none off xcb
//   if (!presenter || !presenter->present(window, picture, changedPixels)) window.repaint();
#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "KivoApp/view/PictureServer.h"
#include "KivoApp/view/WindowServer.h"

class QWidget;

namespace KivoApp {

// Main thread only; create it after the QApplication. Qt's backing store does not hold what was
// put, so Qt never answers an exposure of a presented window from it: while the window is
// exposed, its Expose events are taken here and become paints of the exposed areas.
class X11Presenter final : public QAbstractNativeEventFilter {
 public:
  // None when Qt does not run on xcb or its server takes no pixels in the picture's layout.
  static std::unique_ptr<X11Presenter> create(WindowServer& windowServer);
  ~X11Presenter() override;
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // Sets the window's bounding shape (device pixels, YX-banded; none: the plain rectangle) on the
  // same connection as the pixels, so that a put that follows is drawn inside it: both go out in
  // one write. Sent with the next put, Qt paint or flush().
  void setBoundingShape(uint32_t window,
                        const std::optional<std::vector<PictureServer::Rectangle>>& devicePixels);
  void flush();

  // Whether present() can draw on `window`: a shown top-level window of a 24-bit or 32-bit
  // true-colour visual.
  bool presents(QWidget& window);
  // Draws `devicePixels` of `picture` (ARGB32 premultiplied, its origin at the window's top
  // left) on `window` now. False, drawing nothing, where presents() is false or for a picture in
  // another format.
  bool present(QWidget& window, const QImage& picture, QRect devicePixels);
  // Shows `count` pictures of `cycle` (ARGB32 premultiplied, all of one size, each the whole
  // window's) from `cycle[first]` on and round it, the first now and each next one `interval`
  // after the one before, timed by the X server: the caller needs no wake-up for them. The
  // server keeps the cycle while the window, the cycle's length and its pictures' size stay, so
  // the caller keeps the pictures as they were until stopPresentingInTurn(). One window at a
  // time; false, showing nothing, where presents() is false or the server keeps no time.
  bool presentInTurn(QWidget& window, std::span<const QImage> cycle, std::size_t first,
                     std::size_t count, std::chrono::milliseconds interval);
  // Drops the pictures presentInTurn() still had to show, and the cycle the server keeps.
  void stopPresentingInTurn();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Target {
    QPointer<QWidget> widget;
    bool takesPuts = false;
  };
  explicit X11Presenter(std::unique_ptr<PictureServer> pictures);
  Target& targetOf(QWidget& window);

  std::unique_ptr<PictureServer> pictures_;  // on Qt's connection
  std::map<uint32_t, Target> targets_;       // by window id
};

}  // namespace KivoApp
