// Small tools of the desktop tests: run a desktop command (xprop, xwininfo, xdotool, import)
// and keep what it printed, read a program's log file, pick a value out of either.
//
//   const std::string ids = commandOutput("xdotool search --onlyvisible --class kivo");
//   WindowGeometry window = windowGeometry(firstMatch(ids, "([0-9]+)").value_or(""));
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace KivoTest {

// Standard output of `command` run by the shell (its standard error dropped); empty when it
// cannot run.
std::string commandOutput(const std::string& command);

// The whole file; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

// Where a window is on the screen and its size (xwininfo); all 0 when it cannot be read.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
WindowGeometry windowGeometry(const std::string& windowId);

// The ids of the process's visible windows, as xdotool prints them.
std::vector<std::string> visibleWindowsOf(pid_t pid);

// The first group of the first match of `pattern` (ECMAScript) in `text`.
std::optional<std::string> firstMatch(const std::string& text, const std::string& pattern);

}  // namespace KivoTest
