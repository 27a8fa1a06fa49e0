// Puts ARGB32 pictures on windows of another client's xcb connection (Qt's): PutImage in bands
// that fit a request, a graphics context per window, and the SHAPE bounding region on the same
// connection just before the pixels; pictures in turn timed by the server (X11PictureSequence).
//
//   std::unique_ptr<PictureServer> pictures = windowServer.picturesOn(qtConnection);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KivoApp/platform/X11PictureSequence.h"
#include "KivoApp/view/PictureServer.h"

struct xcb_connection_t;

namespace KivoApp {

// Main thread only (the connection owner's).
class X11PictureServer final : public PictureServer {
 public:
  // Null when the connection has failed, its server takes no ARGB32 words in this machine's byte
  // order, or has no SHAPE extension.
  static std::unique_ptr<X11PictureServer> on(xcb_connection_t* connection);
  ~X11PictureServer() override;
  X11PictureServer(const X11PictureServer&) = delete;
  X11PictureServer& operator=(const X11PictureServer&) = delete;

  bool prepareWindow(uint32_t window) override;
  void setBoundingShape(uint32_t window,
                        const std::optional<std::vector<Rectangle>>& rectangles) override;
  void flush() override;
  bool put(uint32_t window, const Picture& picture, Rectangle area) override;
  bool putInTurn(uint32_t window, std::span<const Picture> cycle, std::size_t first,
                 std::size_t count, std::chrono::milliseconds interval) override;
  void stopInTurn() override;
  std::optional<Exposure> exposureOf(const void* event) const override;

 private:
  struct Target {
    uint32_t gc = 0;
    uint8_t depth = 0;  // 0: the window takes no puts
  };
  explicit X11PictureServer(xcb_connection_t* connection);

  xcb_connection_t* connection_;
  uint32_t maxRequestBytes_ = 0;
  std::map<uint32_t, Target> targets_;  // by window id
  std::vector<uint8_t> rows_;           // the rows of one put, when they are not whole rows
  std::unique_ptr<X11PictureSequence> sequence_;  // opened at the first putInTurn()
  bool sequenceOpened_ = false;
};

}  // namespace KivoApp
