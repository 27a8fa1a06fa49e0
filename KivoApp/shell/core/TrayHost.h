// Whether the desktop has a tray host that shows the pet's tray icon, and word when one comes or
// goes; where the host lets the pet draw the icon's window itself, walk frames put there, timed
// by the display server where it can. The tray walks its icon only while a host shows it; the
// application uses QtTrayHost, tests a fake they switch.
//
//   host.watch([&] { tray.hostChanged(); });
//   if (host.available()) startWalking();
//   if (host.showWalkFrames(index, frames, ahead, interval) == 0) statusItem.setIcon(walk);
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace KivoApp {

// Main thread only.
class TrayHost {
 public:
  virtual ~TrayHost() = default;

  // True while a tray host is there to show the icon and, as far as it lets the icon know, does
  // not keep it hidden.
  virtual bool available() = 0;
  // `changed` runs (on the main thread) whenever a host may have come or gone; it replaces an
  // earlier callback, and an empty one stops the calls.
  virtual void watch(std::function<void()> changed) = 0;
  // Shows walk frame `frame` of the `cycle` frames (the one the tray icon's own drawing shows
  // now) by putting it on the icon's window, where the host embeds that window (an XEmbed tray),
  // and, where the display server can time them, the frames after it too, up to `ahead` in all,
  // round the cycle, each `interval` after the one before: the tray needs no wake-up for those.
  // Returns how many it shows from now on (1 to `ahead`), or 0 when it cannot put the frame: the
  // icon is then set anew through the tray icon, which has it drawn. Frames still to come are
  // dropped by the next call and by stopWalk().
  virtual std::size_t showWalkFrames(std::size_t frame, std::size_t cycle, std::size_t ahead,
                                     std::chrono::milliseconds interval) = 0;
  // Drops the frames showWalkFrames() still had to show; the one on show stays.
  virtual void stopWalk() = 0;
};

}  // namespace KivoApp
