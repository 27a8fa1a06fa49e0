// Whether the X display the application would use can be reached, asked before any Qt object
// exists: Qt's xcb platform aborts the process (a core dump) when it cannot connect.
//
//   Status reached = DisplayProbe::check();
//   if (!reached) { std::cerr << reached.error() << "\n"; return 1; }
#pragma once

#include "KivoApp/model/Result.h"

namespace KivoApp::DisplayProbe {

// Success when a connection to $DISPLAY opens; otherwise a Failure of one line saying why not.
Status check();

}  // namespace KivoApp::DisplayProbe
