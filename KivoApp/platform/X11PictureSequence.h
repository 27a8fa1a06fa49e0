// Pictures shown on a window one after another at times the X server keeps: each waits in the
// server (SYNC Await on the SERVERTIME counter) on a display connection of its own, so that the
// client sleeps through the whole sequence. X11PictureServer plays the tray's walk with it.
//
//   auto sequence = X11PictureSequence::open();  // null without SERVERTIME
//   sequence->play(window, depth, cycle, first, count, std::chrono::milliseconds(100));
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "KivoApp/platform/XConnection.h"
#include "KivoApp/view/PictureServer.h"

namespace KivoApp {

// Main thread only.
class X11PictureSequence {
 public:
  using Picture = PictureServer::Picture;
  using Clock = std::chrono::steady_clock;

  // Plays on a display connection ($DISPLAY) of its own, a new one after each stop(). Null
  // without a display, for one that is not a local socket (a stop could not drop what waits
  // there) or when its server has no SERVERTIME counter.
  static std::unique_ptr<X11PictureSequence> open();
  ~X11PictureSequence();
  X11PictureSequence(const X11PictureSequence&) = delete;
  X11PictureSequence& operator=(const X11PictureSequence&) = delete;

  // Shows `count` pictures of `cycle` on `window` (of `depth`, 24 or 32, ARGB32's layout), from
  // `cycle[first]` on and round it: the first now, each next one `interval` after the one before.
  // The cycle's pictures go to the server at the first play after stop() or for another window,
  // cycle length or picture size, and are kept there: until then the caller keeps the cycle as
  // it was. Pictures of a play still to come when the next play begins are dropped. False,
  // showing nothing, when the server has gone away.
  bool play(uint32_t window, uint8_t depth, std::span<const Picture> cycle, std::size_t first,
            std::size_t count, std::chrono::milliseconds interval);
  // Drops the pictures still to come and those kept on the server; what shows stays.
  void stop();

 private:
  // One connection playing one cycle on one window.
  struct Player;

  X11PictureSequence();
  bool keeps(uint32_t window, std::span<const Picture> cycle) const;

  std::unique_ptr<Player> player_;
};

}  // namespace KivoApp
