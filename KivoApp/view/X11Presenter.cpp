/*
 * Puts pictures on a window through a PictureServer made for Qt's own xcb connection, and turns
 * exposures of such windows into widget updates. create() registers the object as a native event
 * filter, and the destructor takes it out again. Both ways of showing pictures first pass
 * presents(), which records in targets_ whether the window takes puts. The event filter reads the
 * same map, so exposures of a window never asked about stay with Qt.
 */
#include "KivoApp/view/X11Presenter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace KivoApp {

std::unique_ptr<X11Presenter> X11Presenter::create(WindowServer& windowServer) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return nullptr;
  }
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  std::unique_ptr<PictureServer> pictures =
      x11 ? windowServer.picturesOn(x11->connection()) : nullptr;
  if (!pictures) {
    return nullptr;
  }
  std::unique_ptr<X11Presenter> presenter(new X11Presenter(std::move(pictures)));
  QCoreApplication::instance()->installNativeEventFilter(presenter.get());
  return presenter;
}

X11Presenter::X11Presenter(std::unique_ptr<PictureServer> pictures)
    : pictures_(std::move(pictures)) {}

X11Presenter::~X11Presenter() {
  // The application may already be gone, and then there is no filter list left to leave.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeNativeEventFilter(this);
  }
}

X11Presenter::Target& X11Presenter::targetOf(QWidget& window) {
  const auto id = static_cast<uint32_t>(window.winId());
  const auto found = targets_.find(id);
  // The QPointer turns null when its widget dies, so a new widget given the same window id fails
  // this comparison and is asked about afresh instead of inheriting the old answer.
  if (found != targets_.end() && found->second.widget == &window) {
    return found->second;
  }
  // Asked once per native window.
  Target& target = targets_[id];
  target = Target{.widget = &window, .takesPuts = pictures_->prepareWindow(id)};
  return target;
}

void X11Presenter::setBoundingShape(
    uint32_t window, const std::optional<std::vector<PictureServer::Rectangle>>& devicePixels) {
  pictures_->setBoundingShape(window, devicePixels);
}

void X11Presenter::flush() {
  pictures_->flush();
}

bool X11Presenter::presents(QWidget& window) {
  // The order matters: targetOf() calls winId(), which would create a native window for a child or
  // hidden widget.
  return window.isWindow() && window.isVisible() && targetOf(window).takesPuts;
}

namespace {

PictureServer::Picture pictureOf(const QImage& image) {
  // Only borrows the image's memory, so the image must outlive the use of the result.
  return {.pixels = image.constBits(),
          .width = image.width(),
          .height = image.height(),
          .bytesPerLine = static_cast<std::size_t>(image.bytesPerLine())};
}

}  // namespace

bool X11Presenter::present(QWidget& window, const QImage& picture, QRect devicePixels) {
  if (!presents(window) || picture.format() != QImage::Format_ARGB32_Premultiplied) {
    return false;
  }
  // Keeps the put inside the picture's memory: for a 100x100 picture, an area at (90, 90) of 20x20
  // shrinks to 10x10.
  devicePixels &= picture.rect();
  return pictures_->put(static_cast<uint32_t>(window.winId()), pictureOf(picture),
                        {.x = devicePixels.x(),
                         .y = devicePixels.y(),
                         .width = devicePixels.width(),
                         .height = devicePixels.height()});
}

bool X11Presenter::presentInTurn(QWidget& window, std::span<const QImage> cycle, std::size_t first,
                                 std::size_t count, std::chrono::milliseconds interval) {
  if (!presents(window)) {
    return false;
  }
  std::vector<PictureServer::Picture> pictures;
  pictures.reserve(cycle.size());
  for (const QImage& image : cycle) {
    // Formats are checked before anything is sent, so one wrong picture shows none of the cycle.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
      return false;
    }
    pictures.push_back(pictureOf(image));
  }
  return pictures_->putInTurn(static_cast<uint32_t>(window.winId()), pictures, first, count,
                              interval);
}

void X11Presenter::stopPresentingInTurn() {
  pictures_->stopInTurn();
}

bool X11Presenter::nativeEventFilter(const QByteArray& eventType, void* message,
                                     qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t") {
    return false;
  }
  const std::optional<PictureServer::Exposure> exposure = pictures_->exposureOf(message);
  if (!exposure) {
    return false;
  }
  const auto found = targets_.find(exposure->window);
  if (found == targets_.end() || !found->second.takesPuts || !found->second.widget) {
    return false;
  }
  QWidget& widget = *found->second.widget;
  // The first exposure after a map tells Qt that the window shows; it passes.
  if (!widget.windowHandle() || !widget.windowHandle()->isExposed()) {
    return false;
  }
  const double scale = widget.devicePixelRatioF();
  const PictureServer::Rectangle& area = exposure->area;
  // Exposures come in device pixels, updates take logical ones, and rounding goes outwards: at
  // scale 2, x 3 and width 4 span 1.5 to 3.5 and become x 1, width 3.
  widget.update(QRectF(area.x / scale, area.y / scale, area.width / scale, area.height / scale)
                    .toAlignedRect());
  return true;
}

}  // namespace KivoApp
