// Whether the X display the application would use can be reached, asked before any Qt object
// exists: Qt's xcb platform aborts the process (a core dump) when it cannot connect.
//
//   if (auto problem = DisplayProbe::problem()) { std::cerr << *problem << "\n"; return 1; }
#pragma once

#include <optional>
#include <string>

namespace KivoApp::DisplayProbe {

// Absent when a connection to $DISPLAY opens; otherwise one line saying why it does not.
std::optional<std::string> problem();

}  // namespace KivoApp::DisplayProbe
