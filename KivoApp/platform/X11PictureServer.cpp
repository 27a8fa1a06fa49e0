/*
 * Draws 32-bit pictures on X11 windows over a caller's xcb connection, which it doesn't close. A
 * window must first go through prepareWindow, which records its depth and a graphics context in
 * targets_ when the server takes ARGB32 words for it; put and putInTurn draw with that record.
 * Single pictures are sent here in bands that fit a request, while timed runs go to an
 * X11PictureSequence on its own connection. Shape changes may wait in the output buffer until a
 * flush, which put also does.
 */
#include "KivoApp/platform/X11PictureServer.h"

#include <algorithm>
#include <bit>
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

// Null when the connection has failed, the server's byte order differs from this machine's or the
// SHAPE extension is absent, so later calls test neither byte order nor SHAPE.
std::unique_ptr<X11PictureServer> X11PictureServer::on(xcb_connection_t* connection) {
  if (!connection || xcb_connection_has_error(connection)) {
    return nullptr;
  }
  // ARGB32 words in this machine's byte order, as the server reads them.
  const bool littleEndian = std::endian::native == std::endian::little;
  const uint8_t order = xcb_get_setup(connection)->image_byte_order;
  if (order != (littleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST)) {
    return nullptr;
  }
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
  if (!shape || !shape->present) {
    return nullptr;
  }
  return std::unique_ptr<X11PictureServer>(new X11PictureServer(connection));
}

// xcb gives the limit in four-byte units: 65535 means 262140 bytes.
X11PictureServer::X11PictureServer(xcb_connection_t* connection)
    : connection_(connection), maxRequestBytes_(xcb_get_maximum_request_length(connection) * 4) {}

// The connection must still be open here: freeing the contexts only queues requests, which the
// flush sends.
X11PictureServer::~X11PictureServer() {
  for (const auto& [window, target] : targets_) {
    if (target.gc != 0) {
      xcb_free_gc(connection_, target.gc);
    }
  }
  xcb_flush(connection_);
}

bool X11PictureServer::prepareWindow(uint32_t window) {
  Target& target = targets_[window];
  // A window id the server gave anew: the context made for the window it named goes.
  if (target.gc != 0) {
    xcb_free_gc(connection_, target.gc);
  }
  // Cleared before asking, so that a window that fails the checks is left with depth 0, which
  // putInTurn refuses.
  target = Target{};
  // Both questions go out before either answer is awaited.
  const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(connection_, window);
  const xcb_get_window_attributes_cookie_t attributesAsked =
      xcb_get_window_attributes(connection_, window);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, geometryAsked, nullptr);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection_, attributesAsked, nullptr);
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  // A reply is null when its request failed, as for a window already gone.
  if (geometry && attributes && (geometry->depth == 24 || geometry->depth == 32) &&
      takesWords(setup, geometry->depth) && isArgbLayout(setup, attributes->visual)) {
    target.depth = geometry->depth;
    target.gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, target.gc, window, 0, nullptr);
  }
  std::free(geometry);
  std::free(attributes);
  return target.depth != 0;
}

void X11PictureServer::setBoundingShape(uint32_t window,
                                        const std::optional<std::vector<Rectangle>>& rectangles) {
  // No list removes the shape and gives the window its full rectangle back; an empty list instead
  // leaves nothing of it visible.
  if (!rectangles) {
    xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0,
                   XCB_PIXMAP_NONE);
    return;
  }
  std::vector<xcb_rectangle_t> rects;
  rects.reserve(rectangles->size());
  for (const Rectangle& r : *rectangles) {
    rects.push_back({static_cast<int16_t>(r.x), static_cast<int16_t>(r.y),
                     static_cast<uint16_t>(r.width), static_cast<uint16_t>(r.height)});
  }
  // YX_BANDED is a promise to the server: the caller must pass rectangles sorted by y, then x,
  // with those sharing a scanline having equal tops and heights.
  xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                       XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                       static_cast<uint32_t>(rects.size()), rects.data());
}

void X11PictureServer::flush() {
  xcb_flush(connection_);
}

bool X11PictureServer::put(uint32_t window, const Picture& picture, Rectangle area) {
  const Target& target = targets_[window];
  const auto rowBytes = static_cast<uint32_t>(area.width) * 4;
  if (rowBytes + kPutHeaderBytes > maxRequestBytes_) {
    return false;
  }
  // Returns before the division below, where a width of 0 would make the divisor rowBytes 0.
  if (area.width <= 0 || area.height <= 0) {
    return true;
  }
  const bool wholeRows = area.x == 0 && area.width == picture.width;
  // With a limit of 262140 bytes and an area 1000 wide, a row takes 4000 bytes and a band 65 rows;
  // 150 rows then go as 65, 65 and 20.
  const int bandRows = static_cast<int>((maxRequestBytes_ - kPutHeaderBytes) / rowBytes);
  const int bottom = area.y + area.height - 1;
  const auto row = [&picture](int y) {
    return picture.pixels + static_cast<std::size_t>(y) * picture.bytesPerLine;
  };
  for (int top = area.y; top <= bottom; top += bandRows) {
    const int rows = std::min(bandRows, bottom + 1 - top);
    const uint8_t* pixels = row(top);
    // A narrower area's rows are not adjacent in the picture, so they are packed into rows_, which
    // the next band may reuse because xcb has copied or written the data when the call returns.
    if (!wholeRows) {
      rows_.resize(static_cast<std::size_t>(rows) * rowBytes);
      for (int r = 0; r < rows; ++r) {
        std::memcpy(rows_.data() + static_cast<std::size_t>(r) * rowBytes,
                    row(top + r) + area.x * 4, rowBytes);
      }
      pixels = rows_.data();
    }
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, target.gc,
                  static_cast<uint16_t>(area.width), static_cast<uint16_t>(rows),
                  static_cast<int16_t>(area.x), static_cast<int16_t>(top), 0, target.depth,
                  static_cast<uint32_t>(rows) * rowBytes, pixels);
  }
  xcb_flush(connection_);
  return true;
}

bool X11PictureServer::putInTurn(uint32_t window, std::span<const Picture> cycle, std::size_t first,
                                 std::size_t count, std::chrono::milliseconds interval) {
  const Target& target = targets_[window];
  // The sequence takes the first picture's size for the whole cycle, so mixed sizes are refused.
  const bool oneSize = !cycle.empty() && std::all_of(cycle.begin(), cycle.end(), [&](auto& p) {
    return p.width == cycle.front().width && p.height == cycle.front().height;
  });
  if (target.depth == 0 || !oneSize) {
    return false;
  }
  // Opening is tried once: after a failure sequence_ stays null and later calls answer false
  // without another attempt.
  if (!sequenceOpened_) {
    sequenceOpened_ = true;
    sequence_ = X11PictureSequence::open();
  }
  return sequence_ && sequence_->play(window, target.depth, cycle, first, count, interval);
}

void X11PictureServer::stopInTurn() {
  if (sequence_) {
    sequence_->stop();
  }
}

std::optional<PictureServer::Exposure> X11PictureServer::exposureOf(const void* event) const {
  const auto* generic = static_cast<const xcb_generic_event_t*>(event);
  // The top bit marks events sent by a client with SendEvent and is masked off: 140 counts as
  // Expose, 12, too.
  if ((generic->response_type & ~0x80) != XCB_EXPOSE) {
    return std::nullopt;
  }
  const auto* expose = static_cast<const xcb_expose_event_t*>(event);
  return Exposure{
      .window = expose->window,
      .area = {.x = expose->x, .y = expose->y, .width = expose->width, .height = expose->height}};
}

}  // namespace KivoApp
