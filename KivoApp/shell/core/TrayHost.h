// Whether the desktop has a tray host that shows the pet's tray icon, and word when one comes or
// goes. The tray walks its icon only while a host shows it; the application uses QtTrayHost,
// tests a fake they switch.
//
//   host.watch([&] { tray.hostChanged(); });
//   if (host.available()) startWalking();
#pragma once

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
};

}  // namespace KivoApp
