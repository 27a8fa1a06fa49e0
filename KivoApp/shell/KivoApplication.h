// The application mode of the program: the pet on the desktop, from the Qt application to the
// end of its event loop. The program entry runs it after the render modes and once it holds the
// single-instance lock.
//
//   return KivoApplication::run(argc, argv);
#pragma once

namespace KivoApp::KivoApplication {

inline constexpr int kNoDisplay = 1;

// Runs the pet until it quits, then ends the process with the event loop's status (0 after the
// farewell) at once: the control server's stop, begun on termination, and the service threads
// are not waited for. Chooses Qt's platform through QtPlatform::choose() (xcb unless
// QT_QPA_PLATFORM names another). Without a reachable X display: returns kNoDisplay after one
// line on standard error, before any Qt object exists. A process that ends because the display
// went away still stops and joins the server and the service threads before the log goes.
int run(int argc, char** argv);

}  // namespace KivoApp::KivoApplication
