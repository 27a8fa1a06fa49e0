// How Qt reaches the display, chosen before the QApplication exists: the application and the
// windowed test harness call it first thing, so both show the pet the same way.
//
//   const bool onX11 = QtPlatform::choose();
//   QApplication application(argc, argv);
#pragma once

namespace KivoApp::QtPlatform {

// Selects Qt's xcb platform when QT_QPA_PLATFORM is empty and turns off the MIT-SHM backing
// store unless QT_XCB_NO_MITSHM is set; a value the environment gives is kept. True when the
// platform is xcb.
bool choose();

}  // namespace KivoApp::QtPlatform
