// Puts a window's pixels on the X server straight from a picture its view keeps, on Qt's own
// connection and without a paint of the widget: a frame change costs one request, not Qt's
// paint pass and its flush. X11Desktop uses it for Desktop::present().
//
//   std::unique_ptr<X11Presenter> presenter = X11Presenter::create();  // none off xcb
//   if (!presenter || !presenter->present(window, picture, changedPixels)) window.repaint();
#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace KivoApp {

// Main thread only; create it after the QApplication. Qt's backing store does not hold what was
// put, so Qt never answers an exposure of a presented window from it: while the window is
// exposed, its Expose events are taken here and become paints of the exposed areas.
class X11Presenter final : public QAbstractNativeEventFilter {
 public:
  // None when Qt does not run on xcb or its server takes no pixels in the picture's layout.
  static std::unique_ptr<X11Presenter> create();
  ~X11Presenter() override;
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // Sets the window's bounding shape (device pixels; none: the plain rectangle) on the same
  // connection as the pixels, so that a put that follows is drawn inside it: both go out in one
  // write. Sent with the next put, Qt paint or flush().
  void setBoundingShape(uint32_t window, const std::optional<QRegion>& devicePixels);
  void flush();

  // Whether present() can draw on `window`: a shown top-level window of a 24-bit or 32-bit
  // true-colour visual.
  bool presents(QWidget& window);
  // Draws `devicePixels` of `picture` (ARGB32 premultiplied, its origin at the window's top
  // left) on `window` now. False, drawing nothing, where presents() is false or for a picture in
  // another format.
  bool present(QWidget& window, const QImage& picture, QRect devicePixels);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Target {
    QPointer<QWidget> widget;
    uint32_t gc = 0;
    uint8_t depth = 0;  // 0: the window takes no puts
  };
  explicit X11Presenter(void* connection);
  Target& targetOf(QWidget& window);
  // The target of a shown top-level window that takes puts, else none.
  Target* usableTarget(QWidget& window);

  void* connection_;  // Qt's xcb_connection_t
  uint32_t maxRequestBytes_ = 0;
  std::map<uint32_t, Target> targets_;  // by window id
  std::vector<uint8_t> rows_;           // the rows of one put, when they are not whole rows
};

}  // namespace KivoApp
