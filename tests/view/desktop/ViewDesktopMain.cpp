// The view's desktop tests share one private desktop (Xvfb, openbox, a session bus; no
// compositor until a test starts one) and one QApplication on it. The root window is painted
// a known colour, so a screenshot tells transparent pixels from a black box.
#include <QApplication>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/view/QtPlatform.h"
#include "tests/desktop/TestDesktop.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) {
    return RUN_ALL_TESTS();
  }
  KivoTest::TestDesktop desktop({.compositor = false, .sessionBus = true, .sound = false});
  if (!desktop.ready()) {
    fprintf(stderr, "no test desktop: %s\n", desktop.failure().c_str());
    return 1;
  }
  QProcess::execute("xsetroot", {"-solid", "#3366cc"});
  qputenv("QT_QPA_PLATFORM", "xcb");
  KivoApp::QtPlatform::choose();  // the backing store the application uses
  QApplication application(argc, argv);
  KivoApp::QtPlatform::restoreEnvironment();
  return RUN_ALL_TESTS();
}
