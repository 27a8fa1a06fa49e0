// Puts pictures on windows, without Qt and without a paint, on a connection another client owns
// (Qt's): a frame change costs one request. X11PictureServer (platform) is the real one, made by
// WindowServer::picturesOn(); X11Presenter adapts it to Qt's widgets, images and native events.
//
//   if (pictures.prepareWindow(window)) pictures.put(window, picture, changedPixels);
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "KivoApp/view/WindowServer.h"

namespace KivoApp {

// Main thread only (the connection's owner's). Pixels and areas are device pixels of the
// window, whose top left is the picture's origin.
class PictureServer {
 public:
  using Rectangle = WindowServer::Rectangle;
  // ARGB32 premultiplied words in this machine's byte order, row after row.
  struct Picture {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t bytesPerLine = 0;
  };
  // An exposure of `window`'s `area`.
  struct Exposure {
    uint32_t window = 0;
    Rectangle area;
  };

  virtual ~PictureServer() = default;

  // Asks the server (one round trip) whether `window` takes puts (a 24-bit or 32-bit true-colour
  // visual with ARGB32's masks) and makes it ready for them; again for a window id that names a
  // new window.
  virtual bool prepareWindow(uint32_t window) = 0;
  // Sets the bounding shape (YX-banded rectangles; none: the plain rectangle), sent with the next
  // put or flush(): a put that follows is drawn inside it.
  virtual void setBoundingShape(uint32_t window,
                                const std::optional<std::vector<Rectangle>>& rectangles) = 0;
  virtual void flush() = 0;
  // Draws `area` (inside the picture) of `picture` on a prepared window that takes puts, and
  // flushes; false, drawing nothing, when one row of it does not fit in a request.
  virtual bool put(uint32_t window, const Picture& picture, Rectangle area) = 0;
  // Shows `count` pictures of `cycle` (all of one size) on a prepared window that takes puts,
  // from `cycle[first]` on and round it: the first now, each next one `interval` after the one
  // before, timed by the server, so that the caller needs no wake-up for them. The cycle goes to
  // the server at the first call after stopInTurn() or for another window, cycle length or
  // picture size, and is kept there: until then the caller keeps its pictures as they were.
  // Pictures still to come when the next call begins are dropped; one window at a time. False,
  // showing nothing, where the server keeps no time for its clients.
  virtual bool putInTurn(uint32_t window, std::span<const Picture> cycle, std::size_t first,
                         std::size_t count, std::chrono::milliseconds interval) = 0;
  // Drops the pictures still to come and the cycle kept on the server; what shows stays.
  virtual void stopInTurn() = 0;
  // The exposure a native event of the connection reports, or none for any other event.
  virtual std::optional<Exposure> exposureOf(const void* event) const = 0;
};

}  // namespace KivoApp
