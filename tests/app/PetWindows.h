// The installed pet's windows as a person finds them on the test desktop: its dialog, its icon in
// the tray host (tests/desktop/TrayHost.h) and the menu a click opens.
//
//   const auto trayHost = startTrayHost(desktop.logFolder());
//   const std::optional<QPoint> icon = trayIcon(kivo->pid());
//   const std::optional<std::string> menu = openMenu(kivo->pid(), *icon, 1, deadline);
#pragma once

#include <QPoint>
#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"
#include "tests/desktop/TrayHost.h"

namespace KivoTest {

// The pet's dialog (the first-run question, a notice): the visible window titled "Kivo"; absent
// while none shows.
std::optional<std::string> dialogWindow();

// The middle of the pet's tray icon: its small window inside the tray host at the top of the
// screen; absent while there is none.
std::optional<QPoint> trayIcon(pid_t pid);

// The top-level window under the pointer once it is moved to `p`, as the X server routes a click
// there; the root window's id where no window takes the pointer.
std::string windowUnderPointer(QPoint p);

// Clicks `button` at `at` and returns the window of the pet's that shows then and was not there
// before (its menu); absent when none shows within `deadline`.
std::optional<std::string> openMenu(pid_t pid, QPoint at, int button,
                                    std::chrono::milliseconds deadline);

}  // namespace KivoTest
