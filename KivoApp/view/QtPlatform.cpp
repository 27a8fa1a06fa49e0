#include "KivoApp/view/QtPlatform.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

namespace KivoApp::QtPlatform {
namespace {

// The variables choose() filled in and what they held before (none: unset), for
// restoreEnvironment().
using Before = std::pair<const char*, std::optional<QByteArray>>;
std::vector<Before>& filledIn() {
  static std::vector<Before> variables;
  return variables;
}

void fillIn(const char* name, const char* value) {
  filledIn().emplace_back(
      name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
  qputenv(name, value);
}

}  // namespace

bool choose() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    fillIn("QT_QPA_PLATFORM", "xcb");
  }
  // The pet repaints a few small rectangles a few times a second. Through shared memory each
  // paint first waits for a round trip (Qt syncs before drawing over an image the server may
  // still read); copying the rectangles through the socket costs less than that.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
    fillIn("QT_XCB_NO_MITSHM", "1");
  }
  // The awake pet wakes a few times a second with little to do; GLib's dispatcher spends more
  // on each turn of the loop than Qt's own. Nothing of the pet runs on GLib's main context.
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
    fillIn("QT_NO_GLIB", "1");
  }
  return qgetenv("QT_QPA_PLATFORM") == "xcb";
}

void restoreEnvironment() {
  for (const auto& [name, before] : filledIn()) {
    if (before) {
      qputenv(name, *before);
    } else {
      qunsetenv(name);
    }
  }
  filledIn().clear();
}

}  // namespace KivoApp::QtPlatform
