// How Qt reaches the display and runs its event loop, chosen before the QApplication exists:
// the application and the windowed test harness call it first thing, so both show the pet the
// same way. Once the application exists the environment is given back as it was, so that the
// programs the pet starts (a file manager for a folder) inherit none of the choice.
//
//   const bool onX11 = QtPlatform::choose();
//   QApplication application(argc, argv);
//   QtPlatform::restoreEnvironment();
#pragma once

namespace KivoApp::QtPlatform {

// Selects Qt's xcb platform when QT_QPA_PLATFORM is empty, turns off the MIT-SHM backing store
// unless QT_XCB_NO_MITSHM is set and Qt's own event dispatcher instead of GLib's unless
// QT_NO_GLIB is set; a value the environment gives is kept. True when the platform is xcb.
bool choose();

// Gives back what choose() filled in. Main thread, after the QApplication is made.
void restoreEnvironment();

}  // namespace KivoApp::QtPlatform
