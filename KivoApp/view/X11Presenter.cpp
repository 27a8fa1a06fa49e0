#include "KivoApp/view/X11Presenter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSysInfo>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace KivoApp {
namespace {

// Bytes of a PutImage request before its pixels.
constexpr uint32_t kPutHeaderBytes = 24;
constexpr uint32_t kTrueColourRed = 0xFF0000;
constexpr uint32_t kTrueColourGreen = 0x00FF00;
constexpr uint32_t kTrueColourBlue = 0x0000FF;

xcb_connection_t* xcbOf(void* connection) {
  return static_cast<xcb_connection_t*>(connection);
}

// True when pixels of `depth` travel as 32-bit words, as ARGB32 holds them.
bool takesWords(const xcb_setup_t* setup, uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
       xcb_format_next(&formats)) {
    if (formats.data->depth == depth) {
      return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
  }
  return false;
}

// True when `visual` is true colour with 8-bit red, green and blue where ARGB32 has them.
bool isArgbLayout(const xcb_setup_t* setup, xcb_visualid_t visual) {
  for (auto roots = xcb_setup_roots_iterator(setup); roots.rem > 0; xcb_screen_next(&roots)) {
    for (auto depths = xcb_screen_allowed_depths_iterator(roots.data); depths.rem > 0;
         xcb_depth_next(&depths)) {
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
           xcb_visualtype_next(&visuals)) {
        const xcb_visualtype_t& type = *visuals.data;
        if (type.visual_id == visual) {
          return type._class == XCB_VISUAL_CLASS_TRUE_COLOR && type.red_mask == kTrueColourRed &&
                 type.green_mask == kTrueColourGreen && type.blue_mask == kTrueColourBlue;
        }
      }
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<X11Presenter> X11Presenter::create() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return nullptr;
  }
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection || xcb_connection_has_error(connection)) {
    return nullptr;
  }
  // ARGB32 words in this machine's byte order, as the server reads them.
  const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
  const uint8_t order = xcb_get_setup(connection)->image_byte_order;
  if (order != (littleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST)) {
    return nullptr;
  }
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
  if (!shape || !shape->present) {
    return nullptr;
  }
  std::unique_ptr<X11Presenter> presenter(new X11Presenter(connection));
  QCoreApplication::instance()->installNativeEventFilter(presenter.get());
  return presenter;
}

X11Presenter::X11Presenter(void* connection)
    : connection_(connection),
      maxRequestBytes_(xcb_get_maximum_request_length(xcbOf(connection)) * 4) {}

X11Presenter::~X11Presenter() {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeNativeEventFilter(this);
  }
  for (const auto& [window, target] : targets_) {
    if (target.gc != 0) {
      xcb_free_gc(xcbOf(connection_), target.gc);
    }
  }
  xcb_flush(xcbOf(connection_));
}

X11Presenter::Target& X11Presenter::targetOf(QWidget& window) {
  const auto id = static_cast<xcb_window_t>(window.winId());
  const auto found = targets_.find(id);
  if (found != targets_.end() && found->second.widget == &window) {
    return found->second;
  }
  xcb_connection_t* c = xcbOf(connection_);
  Target& target = targets_[id];
  target = Target{};
  target.widget = &window;
  // Asked once per native window: both questions go out before either answer is awaited.
  const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(c, id);
  const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(c, id);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryAsked, nullptr);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, attributesAsked, nullptr);
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (geometry && attributes && (geometry->depth == 24 || geometry->depth == 32) &&
      takesWords(setup, geometry->depth) && isArgbLayout(setup, attributes->visual)) {
    target.depth = geometry->depth;
    target.gc = xcb_generate_id(c);
    xcb_create_gc(c, target.gc, id, 0, nullptr);
  }
  std::free(geometry);
  std::free(attributes);
  return target;
}

void X11Presenter::setBoundingShape(uint32_t window, const std::optional<QRegion>& devicePixels) {
  xcb_connection_t* c = xcbOf(connection_);
  if (!devicePixels) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
    return;
  }
  std::vector<xcb_rectangle_t> rects;
  rects.reserve(static_cast<std::size_t>(devicePixels->rectCount()));
  for (const QRect& r : *devicePixels) {
    rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                     static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
  }
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED,
                       window, 0, 0, static_cast<uint32_t>(rects.size()), rects.data());
}

void X11Presenter::flush() {
  xcb_flush(xcbOf(connection_));
}

X11Presenter::Target* X11Presenter::usableTarget(QWidget& window) {
  if (!window.isWindow() || !window.isVisible()) {
    return nullptr;
  }
  Target& target = targetOf(window);
  return target.depth != 0 ? &target : nullptr;
}

bool X11Presenter::presents(QWidget& window) {
  return usableTarget(window) != nullptr;
}

bool X11Presenter::present(QWidget& window, const QImage& picture, QRect devicePixels) {
  Target* target = usableTarget(window);
  if (!target || picture.format() != QImage::Format_ARGB32_Premultiplied) {
    return false;
  }
  devicePixels &= picture.rect();
  const auto rowBytes = static_cast<uint32_t>(devicePixels.width()) * 4;
  if (rowBytes + kPutHeaderBytes > maxRequestBytes_) {
    return false;
  }
  if (devicePixels.isEmpty()) {
    return true;
  }
  xcb_connection_t* c = xcbOf(connection_);
  const auto id = static_cast<xcb_window_t>(window.winId());
  const int width = devicePixels.width();
  const bool wholeRows = devicePixels.left() == 0 && width == picture.width();
  const int bandRows = static_cast<int>((maxRequestBytes_ - kPutHeaderBytes) / rowBytes);
  for (int top = devicePixels.top(); top <= devicePixels.bottom(); top += bandRows) {
    const int rows = std::min(bandRows, devicePixels.bottom() + 1 - top);
    const uint8_t* pixels = picture.constScanLine(top);
    if (!wholeRows) {
      rows_.resize(static_cast<std::size_t>(rows) * rowBytes);
      for (int row = 0; row < rows; ++row) {
        std::memcpy(rows_.data() + static_cast<std::size_t>(row) * rowBytes,
                    picture.constScanLine(top + row) + devicePixels.left() * 4, rowBytes);
      }
      pixels = rows_.data();
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id, target->gc, static_cast<uint16_t>(width),
                  static_cast<uint16_t>(rows), static_cast<int16_t>(devicePixels.left()),
                  static_cast<int16_t>(top), 0, target->depth,
                  static_cast<uint32_t>(rows) * rowBytes, pixels);
  }
  xcb_flush(c);
  return true;
}

bool X11Presenter::nativeEventFilter(const QByteArray& eventType, void* message,
                                     qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t") {
    return false;
  }
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_EXPOSE) {
    return false;
  }
  const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
  const auto found = targets_.find(expose->window);
  if (found == targets_.end() || found->second.depth == 0 || !found->second.widget) {
    return false;
  }
  QWidget& widget = *found->second.widget;
  // The first exposure after a map tells Qt that the window shows; it passes.
  if (!widget.windowHandle() || !widget.windowHandle()->isExposed()) {
    return false;
  }
  const double scale = widget.devicePixelRatioF();
  widget.update(
      QRectF(expose->x / scale, expose->y / scale, expose->width / scale, expose->height / scale)
          .toAlignedRect());
  return true;
}

}  // namespace KivoApp
