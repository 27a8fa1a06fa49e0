// The tray host of the desktop tests and benchmarks: trayer, the XEmbed system tray, and the
// icon a program has in it.
//
//   const auto trayHost = startTrayHost(desktop.logFolder());
//   waitUntil(deadline, [&] { return trayIconWindow(pet.pid()).has_value(); });
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

#include "tests/desktop/DesktopCommands.h"
#include "tests/desktop/DesktopProcess.h"

namespace KivoTest {

// trayer along the top-left of the screen, 120 x 24 pixels on a dark background; its output in
// `logName` under `logFolder`.
std::unique_ptr<DesktopProcess> startTrayHost(const std::filesystem::path& logFolder,
                                              const std::string& logName = "trayer.log");

// Where the process's tray icon is: its small window inside the tray host at the top of the
// screen; absent while there is none.
std::optional<WindowGeometry> trayIconWindow(pid_t pid);

}  // namespace KivoTest
