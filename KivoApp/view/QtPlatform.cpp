#include "KivoApp/view/QtPlatform.h"

#include <QByteArray>
#include <QtGlobal>

namespace KivoApp::QtPlatform {

bool choose() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  // The pet repaints a few small rectangles a few times a second. Through shared memory each
  // paint first waits for a round trip (Qt syncs before drawing over an image the server may
  // still read); copying the rectangles through the socket costs less than that.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
    qputenv("QT_XCB_NO_MITSHM", "1");
  }
  return qgetenv("QT_QPA_PLATFORM") == "xcb";
}

}  // namespace KivoApp::QtPlatform
