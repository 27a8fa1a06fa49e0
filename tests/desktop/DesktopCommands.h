// Small tools of the desktop tests: run a desktop command (xprop, xwininfo, xdotool, import)
// and keep what it printed, read a program's log file, pick a value out of either.
//
//   const std::string info = commandOutput("xwininfo -id " + window);
//   int width = std::stoi(firstMatch(info, "Width:\\s+([0-9]+)").value_or("0"));
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace KivoTest {

// Standard output of `command` run by the shell (its standard error dropped); empty when it
// cannot run.
std::string commandOutput(const std::string& command);

// The whole file; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

// The first group of the first match of `pattern` (ECMAScript) in `text`.
std::optional<std::string> firstMatch(const std::string& text, const std::string& pattern);

}  // namespace KivoTest
