// Whether the desktop has a tray host that shows the pet's tray icon, and word when one comes or
// goes; where the host lets the pet draw the icon's window itself, a walk frame put there at
// once. The tray walks its icon only while a host shows it; the application uses QtTrayHost,
// tests a fake they switch.
//
//   host.watch([&] { tray.hostChanged(); });
//   if (host.available()) startWalking();
//   if (!host.showWalkFrame(index)) statusItem.setIcon(walk);
#pragma once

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
  // Shows walk frame `frame` (the one the tray icon's own drawing shows now) by putting it on the
  // icon's window, where the host embeds that window (an XEmbed tray). False when it cannot: the
  // icon is then set anew through the tray icon, which has it drawn.
  virtual bool showWalkFrame(std::size_t frame) = 0;
};

}  // namespace KivoApp
